/*
 * Carries out changes to notes and folders by keeping three places in step: the index in memory,
 * the store, and the windows. Most operations on many notes first narrow the given ids with
 * distinct(), and stop there if nothing is left. Unsaved text has to be written while a note is
 * still outside Recently Deleted, because saveText() refuses a deleted one. Several operations
 * return what they changed, and moveBack() and undo() take such a record to reverse the step.
 */
#include "app/Model/LibraryActions.h"

#include "app/Model/LiveSharing.h"
#include "app/Model/NoteIndex.h"
#include "app/Model/OpenNotes.h"
#include "app/Model/RegisteredWindow.h"
#include "app/Model/WindowModel.h"
#include "app/Model/WindowRegistry.h"
#include "platform/Uuid.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <map>

namespace velto {

using namespace Qt::StringLiterals;

LibraryActions::LibraryActions(Services services)
    : m_services(std::move(services))
{
}

const QHash<QString, NoteMeta>& LibraryActions::notes() const
{
    return m_services.index.notes();
}

// A selection of every note can hold tens of thousands of ids: a list
// searched for each one would take minutes.
QStringList LibraryActions::distinct(
    const QStringList& ids, const std::function<bool(const NoteMeta&)>& keep) const
{
    // Keeps the first occurrence of each id: for a, b, a, x with x not in the index, the result is
    // a, b. Callers rely on every returned id being in the index, because they then write through
    // index[id], which would otherwise create an empty row.
    QSet<QString> seen;
    seen.reserve(ids.size());
    QStringList kept;
    for (const QString& id : ids) {
        const auto found = notes().constFind(id);
        if (found == notes().cend() || !keep(*found) || seen.contains(id))
            continue;
        seen.insert(id);
        kept.append(id);
    }
    return kept;
}

// MARK: Text

LibraryActions::SaveStatus LibraryActions::saveText(
    const QString& id, const RichDocument& doc, std::optional<RichDocument> base)
{
    const auto found = notes().constFind(id);
    if (found == notes().cend() || found->deleted)
        return SaveStatus::refused;
    // Works on a copy, so folder, pin, order and creation date stay as they were and only title,
    // preview and date change.
    NoteMeta note = *found;
    note.title = doc.title();
    note.preview = doc.preview();
    note.modified = m_services.now();
    m_services.index.modifyNotes([&](QHash<QString, NoteMeta>& index) { index.insert(id, note); });
    m_services.store.save(id, doc, note.modified, std::move(base));
    // Windows are told after the index and the store have the new text, so what they look up in
    // the index is already current.
    for (RegisteredWindow* window : m_services.windows.windows())
        window->noteSaved(id);
    if (m_services.textSaved)
        m_services.textSaved(id);
    return SaveStatus::saved;
}

void LibraryActions::saveOpen(const QStringList& ids)
{
    // Ids without an open note are skipped, so callers can pass a whole selection.
    for (const QString& id : ids) {
        if (OpenNote* note = m_services.openNotes.find(id))
            note->saveNow();
    }
}

void LibraryActions::saveEverything()
{
    m_services.openNotes.saveAll();
    // A copy: a keeper may go while it is called.
    const auto keepers = m_keepers;
    for (const auto& [id, keep] : keepers)
        keep();
}

LibraryActions::KeeperToken LibraryActions::addKeeper(Keeper keeper)
{
    // Counts up before use, so the first keeper gets 1 and no keeper shares the 0 of an empty
    // token. Numbers are not reused, so a token can only remove its own entry.
    const int id = ++m_nextKeeper;
    m_keepers.emplace_back(id, std::move(keeper));
    return KeeperToken(this, id);
}

LibraryActions::KeeperToken::KeeperToken(LibraryActions* actions, int id)
    : m_actions(actions)
    , m_id(id)
{
}

// The source is left without its actions pointer, so its destructor removes nothing and the keeper
// stays registered under the new token.
LibraryActions::KeeperToken::KeeperToken(KeeperToken&& other) noexcept
    : m_actions(std::exchange(other.m_actions, nullptr))
    , m_id(other.m_id)
{
}

LibraryActions::KeeperToken& LibraryActions::KeeperToken::operator=(KeeperToken&& other) noexcept
{
    if (this != &other) {
        this->~KeeperToken();
        m_actions = std::exchange(other.m_actions, nullptr);
        m_id = other.m_id;
    }
    return *this;
}

// Removes the keeper by its number. The token holds a plain pointer, so LibraryActions has to
// outlive every token that still has a keeper.
LibraryActions::KeeperToken::~KeeperToken()
{
    if (m_actions)
        std::erase_if(m_actions->m_keepers, [this](const auto& keeper) { return keeper.first == m_id; });
    m_actions = nullptr;
}

// MARK: New notes

NoteMeta LibraryActions::newNote(const std::optional<QString>& folder)
{
    NoteMeta note;
    note.id = Uuid::create();
    note.folder = folder;
    note.created = m_services.now();
    // Copied rather than read from the clock again, so a new note has exactly equal creation and
    // modification dates.
    note.modified = note.created;
    addNote(note, RichDocument::empty());
    m_services.windows.rebuildWindows();
    return note;
}

void LibraryActions::addNote(const NoteMeta& meta, RichDocument doc)
{
    m_services.index.modifyNotes([&](QHash<QString, NoteMeta>& index) { index.insert(meta.id, meta); });
    m_services.store.insertQueued(meta, std::move(doc));
}

bool LibraryActions::addNoteNow(const NoteMeta& meta, RichDocument doc)
{
    m_services.index.modifyNotes([&](QHash<QString, NoteMeta>& index) { index.insert(meta.id, meta); });
    // Written on the store's queue; only the answer is waited for here.
    m_services.store.insertQueued(meta, std::move(doc));
    // Looking the row up shows whether the queued insert succeeded. If it did not, the entry added
    // above is taken out again, so the index lists no note the store lacks.
    if (m_services.store.meta(meta.id))
        return true;
    m_services.index.modifyNotes([&](QHash<QString, NoteMeta>& index) { index.remove(meta.id); });
    return false;
}

std::optional<NoteMeta> LibraryActions::keepTyped(const QString& id, const RichDocument& text)
{
    std::optional<NoteMeta> note = m_services.store.keepTyped(id, text, m_services.now());
    // The entry goes in under the id of the note the store gives back, which need not be the id
    // passed in.
    if (note)
        m_services.index.modifyNotes([&](QHash<QString, NoteMeta>& index) { index.insert(note->id, *note); });
    return note;
}

bool LibraryActions::removeIfEmpty(const QString& id, bool shared)
{
    const auto found = notes().constFind(id);
    // The cheap tests on the index entry come first, so the body is read and decoded only for a
    // note that looks empty.
    if (found == notes().cend() || !found->title.isEmpty() || !found->preview.isEmpty() || found->deleted
        || shared)
        return false;
    // A blank title and preview do not prove the note is empty: it may still hold objects, and
    // then it stays.
    if (RichDocument::decode(m_services.store.body(id).value_or(QByteArray())).hasObjects())
        return false;
    m_services.index.modifyNotes([&](QHash<QString, NoteMeta>& index) { index.remove(id); });
    m_services.store.deleteNotes({id});
    return true;
}

// MARK: Recently Deleted

QStringList LibraryActions::trash(const QStringList& ids)
{
    const QStringList present = distinct(ids, [](const NoteMeta& note) { return !note.deleted; });
    if (present.isEmpty())
        return present;
    // What any window, session or panel holds unsaved is written while
    // the note may still take it; trashed, it would take nothing.
    saveOpen(present);
    // Sharing ends after the last save and before the notes are marked deleted.
    stopSharing(present);
    // Read once, so all notes trashed together carry the same date in the index and in the store.
    const QDateTime date = m_services.now();
    m_services.index.modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const QString& id : present)
            index[id].deleted = date;
    });
    m_services.store.setDeleted(present, date);
    closeEverywhere(present);
    m_services.windows.rebuildWindows(true);
    return present;
}

QStringList LibraryActions::restore(const QStringList& ids)
{
    // Only notes with a deletion date pass, so ids outside Recently Deleted are neither changed
    // nor reported as restored.
    const QStringList back = distinct(ids, [](const NoteMeta& note) { return note.deleted.has_value(); });
    if (back.isEmpty())
        return back;
    m_services.index.modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const QString& id : back)
            index[id].deleted.reset();
    });
    m_services.store.setDeleted(back, std::nullopt);
    m_services.windows.rebuildWindows(true);
    return back;
}

QStringList LibraryActions::deleteForGood(const QStringList& ids, bool onlyTrashed)
{
    // With onlyTrashed set, a note needs a deletion date to pass; without it, every known note
    // among the ids does.
    const QStringList doomed
        = distinct(ids, [onlyTrashed](const NoteMeta& note) { return !onlyTrashed || note.deleted; });
    if (doomed.isEmpty())
        return doomed;
    stopSharing(doomed);
    closeEverywhere(doomed);
    m_services.index.modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const QString& id : doomed)
            index.remove(id);
    });
    // Each window's editor also drops what it keeps under these ids, since the notes can no longer
    // be looked up.
    for (WindowModel* model : m_services.windows.windowModels()) {
        for (const QString& id : doomed)
            model->editor().forget(id);
    }
    m_services.store.deleteNotes(doomed);
    m_services.windows.rebuildWindows(true);
    return doomed;
}

// MARK: Arranging

QList<LibraryActions::Moved> LibraryActions::moveToFolder(
    const QStringList& ids, const std::optional<QString>& folder)
{
    // Notes already in the target folder drop out, so the result lists real moves only and
    // moveBack() has nothing needless to reverse.
    const QStringList going
        = distinct(ids, [&folder](const NoteMeta& note) { return note.folder != folder; });
    QList<Moved> moved;
    moved.reserve(going.size());
    // The old folders have to be collected before the index is changed below, as that overwrites
    // them.
    for (const QString& id : going)
        moved.append({id, notes().value(id).folder});
    if (moved.isEmpty())
        return moved;
    saveOpen(going);
    m_services.index.modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const QString& id : going)
            index[id].folder = folder;
    });
    m_services.store.setFolder(going, folder);
    m_services.windows.rebuildWindows(true);
    return moved;
}

void LibraryActions::moveBack(const QList<Moved>& moved)
{
    // Notes that went to one folder go back there together.
    std::map<std::optional<QString>, QStringList> byFolder;
    // Ids that left the index since the move are skipped, so index[id] below cannot bring them
    // back as blank rows. Three notes, two from folder A and one from no folder, make two groups
    // and so two calls to the store.
    for (const Moved& note : moved) {
        if (notes().contains(note.id))
            byFolder[note.from].append(note.id);
    }
    m_services.index.modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const auto& [folder, ids] : byFolder) {
            for (const QString& id : ids)
                index[id].folder = folder;
        }
    });
    for (const auto& [folder, ids] : byFolder)
        m_services.store.setFolder(ids, folder);
    m_services.windows.rebuildWindows(true);
}

void LibraryActions::setPinned(const QStringList& ids, bool pinned)
{
    // Notes already in the wanted state are left out, and if none remain the windows are not
    // rebuilt.
    const QStringList changed
        = distinct(ids, [pinned](const NoteMeta& note) { return note.pinned != pinned; });
    if (changed.isEmpty())
        return;
    m_services.index.modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const QString& id : changed)
            index[id].pinned = pinned;
    });
    m_services.store.setPinned(changed, pinned);
    m_services.windows.rebuildWindows(true);
}

void LibraryActions::setOrder(const QHash<QString, std::optional<double>>& orders)
{
    m_services.index.modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (auto it = orders.cbegin(); it != orders.cend(); ++it) {
            // Uses find() instead of index[id], so an id the index does not know adds no row.
            if (const auto row = index.find(it.key()); row != index.end())
                row->order = it.value();
        }
    });
    m_services.store.setOrder(orders);
}

std::optional<QString> LibraryActions::duplicate(const QString& id)
{
    const auto found = notes().constFind(id);
    if (found == notes().cend())
        return std::nullopt;
    // Copied out because saving may change the index, after which the iterator could no longer be
    // used.
    const NoteMeta source = *found;
    // The copy holds what was typed a moment ago too.
    saveOpen({id});
    RichDocument doc = RichDocument::decode(m_services.store.body(id).value_or(QByteArray()));
    // The suffix joins the last run of the first paragraph, so it takes on that run's formatting.
    // A note whose first paragraph has no runs gets no suffix. The title below is then derived
    // from the changed text.
    if (!doc.paragraphs.isEmpty() && !doc.paragraphs.first().runs.isEmpty())
        doc.paragraphs.first().runs.last().text += QCoreApplication::translate("velto::WindowModel", " copy");

    // Only the folder comes from the source entry. Pin, hand order and deletion date keep their
    // defaults, so the copy of a pinned note is not pinned.
    NoteMeta copy;
    copy.id = Uuid::create();
    copy.folder = source.folder;
    copy.title = doc.title();
    copy.preview = doc.preview();
    copy.created = m_services.now();
    copy.modified = copy.created;

    // Files are copied before the note is added, so the attachments are in place when the copy
    // becomes visible in the windows.
    const std::optional<AttachmentFiles> from = m_services.attachments(id);
    std::optional<AttachmentFiles> to = m_services.attachments(copy.id);
    if (from && to) {
        // A missing or failed file leaves the copy without it, as with any lost attachment.
        for (const QString& name : doc.attachmentNames())
            to->copy(name, *from);
    }
    addNote(copy, std::move(doc));
    m_services.windows.rebuildWindows(true);
    return copy.id;
}

// MARK: Folders

QString LibraryActions::createFolder(const QString& name)
{
    const QList<Folder>& folders = m_services.index.folders();
    // Starts at 0 and takes the highest number in use: folders with 1 and 4 give the new one 5,
    // and the first folder gets 1.
    qint64 sort = 0;
    for (const Folder& folder : folders)
        sort = std::max(sort, folder.sort);
    const Folder folder {Uuid::create(), name, folders.isEmpty() ? 1 : sort + 1, m_services.now()};
    QList<Folder> after = folders;
    after.append(folder);
    m_services.index.setFolders(after);
    m_services.store.upsert(folder);
    return folder.id;
}

bool LibraryActions::renameFolder(const QString& id, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    // A copy of the list: the index keeps the old name until setFolders(), and an early return
    // leaves it untouched.
    QList<Folder> folders = m_services.index.folders();
    const auto found
        = std::find_if(folders.begin(), folders.end(), [&](const Folder& f) { return f.id == id; });
    if (found == folders.end() || found->name == trimmed)
        return false;
    found->name = trimmed;
    const Folder changed = *found;
    m_services.index.setFolders(folders);
    m_services.store.upsert(changed);
    return true;
}

std::optional<LibraryActions::FolderDeletion> LibraryActions::deleteFolder(const QString& id)
{
    const QList<Folder>& folders = m_services.index.folders();
    const auto found
        = std::find_if(folders.cbegin(), folders.cend(), [&](const Folder& f) { return f.id == id; });
    if (found == folders.cend())
        return std::nullopt;
    // The folder is copied before the list changes, because undo() needs it whole. Notes already
    // in Recently Deleted are left out, so undoing does not restore notes the user had trashed
    // earlier.
    FolderDeletion deletion {*found, {}};
    for (auto it = notes().cbegin(); it != notes().cend(); ++it) {
        if (it->folder == id && !it->deleted)
            deletion.notes.append(it.key());
    }
    saveOpen(deletion.notes);
    stopSharing(deletion.notes);
    const QDateTime date = m_services.now();
    m_services.index.modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const QString& note : std::as_const(deletion.notes)) {
            NoteMeta& row = index[note];
            // The note loses its folder along with its place in the library, so it does not point
            // to a folder that is gone. The two store calls below record the same pair of changes.
            row.deleted = date;
            row.folder.reset();
        }
    });
    m_services.store.setDeleted(deletion.notes, date);
    m_services.store.setFolder(deletion.notes, std::nullopt);
    closeEverywhere(deletion.notes);
    QList<Folder> left = folders;
    left.removeIf([&](const Folder& f) { return f.id == id; });
    m_services.index.setFolders(left);
    m_services.store.deleteFolder(id);
    // A window still showing the deleted folder is switched to all notes before the rebuild, so it
    // does not list a scope that no longer exists.
    for (WindowModel* model : m_services.windows.windowModels()) {
        if (model->list().sidebar().folderID() == id)
            model->setSidebar(SidebarItem::all());
    }
    // Windows that showed another scope list the moved notes too.
    m_services.windows.rebuildWindows(true);
    return deletion;
}

void LibraryActions::undo(const FolderDeletion& deletion)
{
    QList<Folder> folders = m_services.index.folders();
    // The folder is added only if its id is absent, so a second undo of the same deletion makes no
    // duplicate.
    if (std::none_of(
            folders.cbegin(), folders.cend(), [&](const Folder& f) { return f.id == deletion.folder.id; }))
        folders.append(deletion.folder);
    // Equal sort numbers can occur: delete the last of folders 1, 2, 3 and a new folder also gets
    // 3. After undo the earlier creation date puts the restored folder ahead of it.
    std::stable_sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
        return a.sort != b.sort ? a.sort < b.sort : a.created < b.created;
    });
    m_services.index.setFolders(folders);
    m_services.store.upsert(deletion.folder);
    // A note deleted for good meanwhile stays gone.
    const QStringList present = distinct(deletion.notes, [](const NoteMeta&) { return true; });
    m_services.index.modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const QString& note : present) {
            NoteMeta& row = index[note];
            row.deleted.reset();
            row.folder = deletion.folder.id;
        }
    });
    m_services.store.setDeleted(present, std::nullopt);
    m_services.store.setFolder(present, deletion.folder.id);
    m_services.windows.rebuildWindows(true);
}

// MARK: Around the notes

void LibraryActions::stopSharing(const QStringList& ids)
{
    // Without a live side, or with nothing shared, the ids are not walked at all.
    if (!m_live || m_live->hosts().isEmpty())
        return;
    for (const QString& id : ids) {
        if (m_live->hosts().contains(id))
            m_live->stopSharing(id, false);
    }
}

void LibraryActions::closeEverywhere(const QStringList& ids)
{
    // Every window gets the whole list, whether or not it shows any of these notes.
    for (RegisteredWindow* window : m_services.windows.windows())
        window->closeNotes(ids);
}

} // namespace velto
