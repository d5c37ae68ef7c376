#include "app/Model/LibraryActions.h"

#include "app/Model/Application.h"
#include "app/Model/WindowModel.h"
#include "platform/Uuid.h"

#include <QCoreApplication>

#include <algorithm>

namespace velto {

using namespace Qt::StringLiterals;

LibraryActions::LibraryActions(Application& app)
    : m_app(app)
{
}

// MARK: Saving first

void LibraryActions::saveOpen(const QStringList& ids)
{
    for (const QString& id : ids) {
        if (OpenNote* note = m_app.openNotes().find(id))
            note->saveNow();
    }
}

void LibraryActions::saveEverything()
{
    m_app.openNotes().saveAll();
    // A copy: a keeper may go while it is called.
    const auto keepers = m_keepers;
    for (const auto& [id, keep] : keepers)
        keep();
}

LibraryActions::KeeperToken LibraryActions::addKeeper(Keeper keeper)
{
    const int id = ++m_nextKeeper;
    m_keepers.emplace_back(id, std::move(keeper));
    return KeeperToken(this, id);
}

LibraryActions::KeeperToken::KeeperToken(LibraryActions* actions, int id)
    : m_actions(actions)
    , m_id(id)
{
}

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

LibraryActions::KeeperToken::~KeeperToken()
{
    if (m_actions)
        std::erase_if(m_actions->m_keepers, [this](const auto& keeper) { return keeper.first == m_id; });
    m_actions = nullptr;
}

// MARK: Recently Deleted

QStringList LibraryActions::trash(const QStringList& ids)
{
    const QHash<QString, NoteMeta>& notes = m_app.index().notes();
    QStringList present;
    for (const QString& id : ids) {
        const auto found = notes.constFind(id);
        if (found != notes.cend() && !found->deleted && !present.contains(id))
            present.append(id);
    }
    if (present.isEmpty())
        return present;
    // What any window, session or panel holds unsaved is written while
    // the note may still take it; trashed, it would take nothing.
    saveOpen(present);
    stopSharing(present);
    const QDateTime date = m_app.now();
    m_app.index().modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const QString& id : std::as_const(present))
            index[id].deleted = date;
    });
    for (const QString& id : std::as_const(present))
        m_app.store().setDeleted(id, date);
    closeEverywhere(present);
    m_app.windowRegistry().rebuildWindows(true);
    return present;
}

QStringList LibraryActions::restore(const QStringList& ids)
{
    QStringList back;
    for (const QString& id : ids) {
        const auto found = m_app.index().notes().constFind(id);
        if (found != m_app.index().notes().cend() && found->deleted && !back.contains(id))
            back.append(id);
    }
    if (back.isEmpty())
        return back;
    m_app.index().modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const QString& id : std::as_const(back))
            index[id].deleted.reset();
    });
    for (const QString& id : std::as_const(back))
        m_app.store().setDeleted(id, std::nullopt);
    m_app.windowRegistry().rebuildWindows(true);
    return back;
}

QStringList LibraryActions::deleteForGood(const QStringList& ids, bool onlyTrashed)
{
    QStringList doomed;
    for (const QString& id : ids) {
        const auto found = m_app.index().notes().constFind(id);
        if (found == m_app.index().notes().cend() || doomed.contains(id))
            continue;
        if (!onlyTrashed || found->deleted)
            doomed.append(id);
    }
    if (doomed.isEmpty())
        return doomed;
    stopSharing(doomed);
    closeEverywhere(doomed);
    m_app.index().modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const QString& id : std::as_const(doomed))
            index.remove(id);
    });
    for (const QString& id : std::as_const(doomed)) {
        for (WindowModel* model : m_app.windowRegistry().windowModels())
            model->editor().forget(id);
    }
    m_app.store().deleteNotes(doomed);
    m_app.windowRegistry().rebuildWindows(true);
    return doomed;
}

// MARK: Folders

QList<LibraryActions::Moved> LibraryActions::moveToFolder(
    const QStringList& ids, const std::optional<QString>& folder)
{
    QList<Moved> moved;
    for (const QString& id : ids) {
        const auto found = m_app.index().notes().constFind(id);
        if (found != m_app.index().notes().cend() && found->folder != folder
            && std::none_of(moved.cbegin(), moved.cend(), [&](const Moved& m) { return m.id == id; }))
            moved.append({id, found->folder});
    }
    if (moved.isEmpty())
        return moved;
    QStringList going;
    for (const Moved& note : std::as_const(moved))
        going.append(note.id);
    saveOpen(going);
    m_app.index().modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const Moved& note : std::as_const(moved))
            index[note.id].folder = folder;
    });
    for (const Moved& note : std::as_const(moved))
        m_app.store().setFolder(note.id, folder);
    m_app.windowRegistry().rebuildWindows(true);
    return moved;
}

void LibraryActions::moveBack(const QList<Moved>& moved)
{
    QList<Moved> present;
    for (const Moved& note : moved) {
        if (m_app.index().notes().contains(note.id))
            present.append(note);
    }
    m_app.index().modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const Moved& note : std::as_const(present))
            index[note.id].folder = note.from;
    });
    for (const Moved& note : std::as_const(present))
        m_app.store().setFolder(note.id, note.from);
    m_app.windowRegistry().rebuildWindows(true);
}

void LibraryActions::setPinned(const QStringList& ids, bool pinned)
{
    QStringList changed;
    for (const QString& id : ids) {
        const auto found = m_app.index().notes().constFind(id);
        if (found != m_app.index().notes().cend() && found->pinned != pinned)
            changed.append(id);
    }
    if (changed.isEmpty())
        return;
    m_app.index().modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const QString& id : std::as_const(changed))
            index[id].pinned = pinned;
    });
    for (const QString& id : std::as_const(changed))
        m_app.store().setPinned(id, pinned);
    m_app.windowRegistry().rebuildWindows(true);
}

std::optional<LibraryActions::FolderDeletion> LibraryActions::deleteFolder(const QString& id)
{
    const QList<Folder>& folders = m_app.index().folders();
    const auto found
        = std::find_if(folders.cbegin(), folders.cend(), [&](const Folder& f) { return f.id == id; });
    if (found == folders.cend())
        return std::nullopt;
    FolderDeletion deletion {*found, {}};
    for (auto it = m_app.index().notes().cbegin(); it != m_app.index().notes().cend(); ++it) {
        if (it->folder == id && !it->deleted)
            deletion.notes.append(it.key());
    }
    saveOpen(deletion.notes);
    stopSharing(deletion.notes);
    const QDateTime date = m_app.now();
    m_app.index().modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const QString& note : std::as_const(deletion.notes)) {
            NoteMeta& row = index[note];
            row.deleted = date;
            row.folder.reset();
        }
    });
    for (const QString& note : std::as_const(deletion.notes)) {
        m_app.store().setDeleted(note, date);
        m_app.store().setFolder(note, std::nullopt);
    }
    closeEverywhere(deletion.notes);
    QList<Folder> left = folders;
    left.removeIf([&](const Folder& f) { return f.id == id; });
    m_app.index().setFolders(left);
    m_app.store().deleteFolder(id);
    for (WindowModel* model : m_app.windowRegistry().windowModels()) {
        if (model->list().sidebar().folderID() == id)
            model->setSidebar(SidebarItem::all());
    }
    // Windows that showed another scope list the moved notes too.
    m_app.windowRegistry().rebuildWindows(true);
    return deletion;
}

void LibraryActions::undo(const FolderDeletion& deletion)
{
    QList<Folder> folders = m_app.index().folders();
    if (std::none_of(
            folders.cbegin(), folders.cend(), [&](const Folder& f) { return f.id == deletion.folder.id; }))
        folders.append(deletion.folder);
    std::stable_sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
        return a.sort != b.sort ? a.sort < b.sort : a.created < b.created;
    });
    m_app.index().setFolders(folders);
    m_app.store().upsert(deletion.folder);
    // A note deleted for good meanwhile stays gone.
    QStringList present;
    for (const QString& note : deletion.notes) {
        if (m_app.index().notes().contains(note))
            present.append(note);
    }
    m_app.index().modifyNotes([&](QHash<QString, NoteMeta>& index) {
        for (const QString& note : std::as_const(present)) {
            NoteMeta& row = index[note];
            row.deleted.reset();
            row.folder = deletion.folder.id;
        }
    });
    for (const QString& note : std::as_const(present)) {
        m_app.store().setDeleted(note, std::nullopt);
        m_app.store().setFolder(note, deletion.folder.id);
    }
    m_app.windowRegistry().rebuildWindows(true);
}

// MARK: Copies

std::optional<QString> LibraryActions::duplicate(const QString& id)
{
    const auto found = m_app.index().notes().constFind(id);
    if (found == m_app.index().notes().cend())
        return std::nullopt;
    const NoteMeta source = *found;
    // The copy holds what was typed a moment ago too.
    saveOpen({id});
    RichDocument doc = RichDocument::decode(m_app.store().body(id).value_or(QByteArray()));
    if (!doc.paragraphs.isEmpty() && !doc.paragraphs.first().runs.isEmpty())
        doc.paragraphs.first().runs.last().text += QCoreApplication::translate("velto::WindowModel", " copy");

    NoteMeta copy;
    copy.id = Uuid::create();
    copy.folder = source.folder;
    copy.title = doc.title();
    copy.preview = doc.preview();
    copy.created = m_app.now();
    copy.modified = copy.created;
    m_app.index().modifyNotes([&](QHash<QString, NoteMeta>& index) { index.insert(copy.id, copy); });

    const std::optional<AttachmentFiles> from = m_app.attachmentFiles(id);
    std::optional<AttachmentFiles> to = m_app.attachmentFiles(copy.id);
    if (from && to) {
        // A missing or failed file leaves the copy without it, as with any lost attachment.
        for (const QString& name : doc.attachmentNames())
            to->copy(name, *from);
    }
    m_app.store().insert(copy, doc);
    m_app.windowRegistry().rebuildWindows(true);
    return copy.id;
}

// MARK: Around the notes

void LibraryActions::stopSharing(const QStringList& ids)
{
    LiveSharing* sharing = m_app.liveSharing();
    if (!sharing)
        return;
    for (const QString& id : ids) {
        if (sharing->hosts().contains(id))
            sharing->stopSharing(id, false);
    }
}

void LibraryActions::closeEverywhere(const QStringList& ids)
{
    for (RegisteredWindow* window : m_app.windowRegistry().windows())
        window->closeNotes(ids);
}

} // namespace velto
