/*
 * Holds the state of one window, which is its list scope, search, selection, open note, toast,
 * dialog and panel, and keeps the editor in step with it. The open note changes through setOpenID,
 * whose openChanged saves and tidies the old note before it binds the editor to the new one. What
 * changes the list ends in rebuildLocal for this window, or in animatedRebuild when the windows in
 * the registry must follow. Library changes and live sessions come in as calls from outside and
 * can rename, close or lock the open note. Callbacks that may outlive the window hold a QPointer
 * to it and do nothing once it is gone.
 */
#include "app/Model/WindowModel.h"

#include "app/Model/Announce.h"
#include "app/Model/Application.h"
#include "app/Model/Commands.h"
#include "app/Model/Format.h"
#include "app/Model/Preferences.h"
#include "core/LiveSession.h"

#include <QDir>
#include <QSettings>

#include <algorithm>
#include <utility>

namespace velto {

using namespace Qt::StringLiterals;

namespace {

// Decodes the body in the store, so text the editor has not saved yet is missing from it. A note
// without a body is decoded from empty bytes.
RichDocument storedDocument(Store& store, const QString& id)
{
    return RichDocument::decode(store.body(id).value_or(QByteArray()));
}

} // namespace

// MARK: Construction

WindowModel::WindowModel(
    Application& app, WindowSeed seed, std::unique_ptr<WindowEditor> editor, QObject* parent)
    : RegisteredWindow(parent)
    , m_app(app)
    , m_seed(std::move(seed))
    , m_editor(std::move(editor))
    , m_search(app)
{
    connect(&m_search, &NoteSearch::resultsChanged, this, &WindowModel::finishSearchChange);
    // Return opens what was found for the text it was typed after, never for a later one.
    connect(&m_search, &NoteSearch::textChanged, this, [this] { m_openWhenFound = false; });
    wireEditor();
    // Taken before registerModel below, so this model is not yet among those counted. At 0 the
    // window takes up the last run's selection and note; later windows do not.
    const int others = int(m_app.windowRegistry().windows().size());
    const bool opened = m_app.windowRegistry().wasOpened(m_seed.id);
    QSettings& settings = m_app.preferences().settings();
    // Read before the scope is restored: a folder scope selects its first
    // note, which would overwrite the last run's selection.
    const QString lastNote = others == 0 ? settings.value(NoteSelection::lastNoteKey).toString() : QString();

    // The scope comes before the rebuild and the selection below, which both work on the notes
    // visible in it.
    restoreScope(others, opened);
    rebuildLocal();

    std::optional<QString> reopen;
    // The stored note is forgotten as soon as it is read, so it is reopened by one window and for
    // one start.
    if (others == 0) {
        const QString stored = settings.value(QuitSequence::reopenNoteKey).toString();
        m_app.preferences().forget(QuitSequence::reopenNoteKey);
        if (!stored.isEmpty())
            reopen = stored;
    }
    // A note the window was opened for wins over the one left from the last run.
    if (opened && m_seed.note)
        reopen = m_seed.note;

    // The last run's note is selected only if the restored scope shows it; otherwise the first
    // visible note is, or none in an empty list.
    if (!lastNote.isEmpty() && m_list.visibleIDs().contains(lastNote))
        m_selection.setSelectedID(lastNote);
    else
        m_selection.setSelectedID(
            m_list.visibleIDs().isEmpty() ? std::nullopt : std::optional(m_list.visibleIDs().first()));

    m_editor->applyOptions(m_app.preferences());
    m_editor->applyTheme();
    m_app.windowRegistry().registerModel(*this);

    connect(&m_app.index(), &NoteIndex::notesChanged, this, &WindowModel::refreshTitle);
    connect(&m_app.index(), &NoteIndex::foldersChanged, this, &WindowModel::refreshTitle);
    connect(&m_app.index(), &NoteIndex::guestNotesChanged, this, &WindowModel::refreshTitle);
    // Recorded without a signal, so that refreshTitle announces only what differs from the title
    // at the start.
    m_shownTitle = windowTitle();

    const bool makeNote = opened && m_seed.newNote;
    // Whether the note exists is asked when this runs, not when its id was read, so one that has
    // gone by then is skipped. A request for a new note wins over one to reopen.
    m_app.scheduler().post(this, [this, makeNote, reopen] {
        if (makeNote)
            newNote();
        else if (reopen && (notes().contains(*reopen) || m_app.index().guestNotes().contains(*reopen)))
            open(*reopen);
    });
}

WindowModel::~WindowModel() = default;

const QHash<QString, NoteMeta>& WindowModel::notes() const
{
    return m_app.index().notes();
}

void WindowModel::wireEditor()
{
    // Guarded: the editor may keep a copy of a hook past the model.
    const QPointer<WindowModel> self(this);
    m_editor->filesFor = [self](const QString& id) -> std::optional<AttachmentFiles> {
        return self ? self->m_app.attachmentFiles(id) : std::nullopt;
    };
    // These connections have the model as their context object, so Qt drops them when it is
    // destroyed and the lambdas need no guard of their own, unlike the plain function above.
    connect(m_editor.get(), &WindowEditor::openImageRequested, this,
        [this](const QUrl& file) { setViewerURL(file); });
    connect(m_editor.get(), &WindowEditor::objectRemoved, this, [this](const std::function<void()>& undo) {
        showToast(tr("Removed"), undoTitle(), u"trash"_s, undo);
    });
    connect(m_editor.get(), &WindowEditor::escapePressed, this, &WindowModel::escape);
    connect(m_editor.get(), &WindowEditor::focusChanged, this, &WindowModel::setEditorFocused);
    connect(m_editor.get(), &WindowEditor::wordCountsChanged, this, &WindowModel::wordCountsChanged);
}

// Picks the scope from the first source that applies: the folder the window was opened for, then
// the scope of the front window, then the one stored in the preferences. A folder counts only
// while the index still lists it.
void WindowModel::restoreScope(int others, bool opened)
{
    const auto isFolder = [this](const QString& id) {
        return std::any_of(m_app.index().folders().begin(), m_app.index().folders().end(),
            [&](const Folder& folder) { return folder.id == id; });
    };
    if (opened && m_seed.folder && isFolder(*m_seed.folder)) {
        setSidebar(SidebarItem::folder(*m_seed.folder));
        return;
    }
    if (opened && others > 0) {
        if (RegisteredWindow* front = m_app.windowRegistry().frontWindow()) {
            if (const WindowModel* model = m_app.windowRegistry().modelOf(*front))
                setSidebar(model->list().sidebar());
            else if (const auto folder = front->folderScope())
                setSidebar(SidebarItem::folder(*folder));
            // Returns even when the front window has neither a model nor a folder: the list keeps
            // the scope it was made with, and the stored one is not looked at.
            return;
        }
    }
    const QString stored = m_app.preferences().settings().value(NoteList::sidebarKey).toString();
    const QLatin1StringView prefix = NoteList::sidebarFolderPrefix;
    // The stored value is the prefix followed by the folder's id, so cutting off the prefix leaves
    // the id. Any other value leaves the list's scope alone.
    if (stored.startsWith(prefix) && isFolder(stored.sliced(prefix.size())))
        setSidebar(SidebarItem::folder(stored.sliced(prefix.size())));
}

// MARK: Scope and selection

void WindowModel::setSidebar(const SidebarItem& item)
{
    // When the list answers false, the search, the open note and the selection stay as they are.
    if (m_list.setSidebar(item))
        scopeChanged();
}

// The search is cleared and the note closed before the rebuild, so the list is built for the whole
// new scope. The selection stays if its note is visible there too, else it moves to the first
// note.
void WindowModel::scopeChanged()
{
    m_search.setText(QString());
    setOpenID(std::nullopt);
    rebuildLocal();
    if (!m_selection.selectedID() || !m_list.visibleIDs().contains(*m_selection.selectedID()))
        m_selection.setSelectedID(
            m_list.visibleIDs().isEmpty() ? std::nullopt : std::optional(m_list.visibleIDs().first()));
    refreshTitle();
}

// The list is rebuilt first, because the steps after it all read the visible notes: a waiting
// Return opens the first, an open note that is not among them closes, and a selection outside them
// moves to the first.
void WindowModel::finishSearchChange()
{
    animatedRebuildLocal();
    // The flag is cleared as it is read, so one press of Return opens one note and later results
    // open nothing.
    if (std::exchange(m_openWhenFound, false))
        openFirstFound();
    if (m_openID && !m_list.visibleIDs().contains(*m_openID))
        setOpenID(std::nullopt);
    if (!m_selection.selectedID() || !m_list.visibleIDs().contains(*m_selection.selectedID()))
        m_selection.setSelectedID(
            m_list.visibleIDs().isEmpty() ? std::nullopt : std::optional(m_list.visibleIDs().first()));
}

void WindowModel::setViewerURL(const std::optional<QUrl>& url)
{
    assign(m_viewerURL, url, &WindowModel::viewerURLChanged);
}

void WindowModel::toggleFormatPanel()
{
    if (openID())
        togglePanel(NotePanel::format);
}

// Only ever shows the panel. Toggling would close a share panel that is already up, so that case
// is left out.
void WindowModel::showSharePanel()
{
    if (openID() && m_panel != NotePanel::share)
        togglePanel(NotePanel::share);
}

void WindowModel::setJoinPendingCode(const std::optional<QString>& code)
{
    assign(m_joinPendingCode, code, &WindowModel::joinPendingCodeChanged);
}

void WindowModel::setQrLink(const std::optional<QString>& link)
{
    assign(m_qrLink, link, &WindowModel::qrLinkChanged);
}

void WindowModel::setEditorFocused(bool focused)
{
    assign(m_editorFocused, focused, &WindowModel::editorFocusedChanged);
}

// MARK: Window

void WindowModel::attach(WindowHost& host)
{
    if (m_host == &host)
        return;
    m_host = &host;
    // Told at once, since refreshTitle had no window to tell until now.
    m_host->showTitle(windowTitle());
    m_app.windowRegistry().setLastActive(this);
}

void WindowModel::windowActivated()
{
    m_app.windowRegistry().setLastActive(this);
}

bool WindowModel::isKeyWindow() const
{
    return m_host && m_host->isActive();
}

bool WindowModel::isWindowVisible() const
{
    return m_host && m_host->isShown();
}

void WindowModel::bringForward()
{
    if (m_host)
        m_host->bringForward();
}

void WindowModel::hideWindow()
{
    if (m_host)
        m_host->hideWindow();
}

// The note is closed while the model is still registered, because closing can remove an empty note
// and then rebuild the windows through the registry.
void WindowModel::windowClosed()
{
    m_selection.reset();
    setOpenID(std::nullopt);
    // With no note open the line above changes nothing and saves nothing, so whatever the editor's
    // client still holds is saved here.
    saveOpenNote();
    m_editor->setVisible(false, 0);
    m_app.windowRegistry().unregisterModel(*this);
}

QString WindowModel::windowTitle() const
{
    // A note with no title yet is named as its card names it, not after the list behind it.
    if (const NoteMeta* note = m_openID ? findNote(*m_openID) : nullptr)
        return note->title.isEmpty() ? tr("New Note") : note->title;
    return m_list.title();
}

void WindowModel::refreshTitle()
{
    const QString title = windowTitle();
    if (m_host)
        m_host->showTitle(title);
    // The host is told every time, but the signal goes out only when the words differ, as this
    // runs on each change of notes or folders in the index.
    if (title == m_shownTitle)
        return;
    m_shownTitle = title;
    Q_EMIT windowTitleChanged();
}

// MARK: Toasts, dialogs and panels

void WindowModel::showToast(const QString& text, const std::optional<QString>& actionTitle,
    const QString& icon, std::function<void()> action)
{
    // A new Toast makes its own id, so a message shown this way always comes in as a new toast and
    // never as an update of the one showing.
    Toast toast;
    toast.message = text;
    toast.actionTitle = actionTitle;
    toast.icon = icon;
    toast.action = std::move(action);
    showToast(toast);
}

void WindowModel::showToast(const Toast& toast)
{
    // The toast showing, told anew (how far an import has come): its words
    // change, without coming in again or being read out again.
    if (m_toast && m_toast->id == toast.id) {
        m_toast = toast;
        Q_EMIT toastChanged();
        scheduleToastDismiss(toast.id);
        return;
    }
    // Undo takes back the latest command only.
    if (toast.action && toast.actionTitle == undoTitle())
        m_commands.undoReplaced();
    animated(Transition::toastIn, [&] {
        m_toast = toast;
        Q_EMIT toastChanged();
    });
    scheduleToastDismiss(toast.id);
    // A reader is told the keys that undo: the toast's button is several Tabs away.
    QString spoken = toast.message;
    // The action is read after the message. "Sorted by hand" with Undo is spoken as "Sorted by
    // hand. Undo: " and the shortcut while no note is open, and as "Sorted by hand. Undo" while
    // one is. An action other than Undo is read by its title alone.
    if (toast.actionTitle) {
        const bool keys = toast.actionTitle == undoTitle() && toast.action && !m_openID;
        spoken += u". "_s
            + (keys ? tr("%1: %2", "an action and the keys that run it")
                          .arg(*toast.actionTitle, Format::shortcut(Command::undo))
                    : *toast.actionTitle);
    }
    m_app.announcements().say(spoken);
}

QString WindowModel::undoTitle()
{
    return tr("Undo");
}

void WindowModel::scheduleToastDismiss(const QUuid& id)
{
    m_toastTimer.cancel();
    // Each toast gets the full time from now. The id is compared when the timer fires, so a timer
    // set for one toast cannot hide another that has taken its place.
    m_toastTimer = m_app.scheduler().after(toastSeconds, this, [this, id] {
        if (m_toast && m_toast->id == id)
            hideToast();
    });
}

// Going on after a pause starts the whole time again, not what was left of it.
void WindowModel::pauseToast(bool paused)
{
    if (!m_toast)
        return;
    if (paused)
        m_toastTimer.cancel();
    else
        scheduleToastDismiss(m_toast->id);
}

void WindowModel::dismissToast()
{
    m_toastTimer.cancel();
    hideToast();
}

void WindowModel::hideToast()
{
    animated(Transition::toastOut, [&] {
        m_toast.reset();
        Q_EMIT toastChanged();
    });
}

void WindowModel::confirm(const QString& title, const QString& message, const QString& confirmTitle,
    bool destructive, bool cancellable, std::function<void()> action)
{
    DialogRequest request;
    request.title = title;
    request.message = message;
    request.confirmTitle = confirmTitle;
    request.destructive = destructive;
    request.cancellable = cancellable;
    request.action = std::move(action);
    ask(request);
}

// There is one dialog at a time: a request made while another shows takes its place, and the
// action of the earlier one is not run here.
void WindowModel::ask(const DialogRequest& request)
{
    animated(Transition::sheetIn, [&] {
        m_dialog = request;
        Q_EMIT dialogChanged();
    });
}

void WindowModel::dismissDialog()
{
    animated(Transition::sheetOut, [&] {
        m_dialog.reset();
        Q_EMIT dialogChanged();
    });
}

// Asking for the panel that shows closes it, and asking for another switches to it. With the
// format panel up, share replaces it, and share once more leaves none. The keyboard stays where it
// is, while closePanel gives it to the editor.
void WindowModel::togglePanel(NotePanel panel)
{
    animated(Transition::sheetIn, [&] {
        assign(m_panel, m_panel == panel ? std::nullopt : std::optional(panel), &WindowModel::panelChanged);
    });
}

void WindowModel::closePanel()
{
    if (!m_panel)
        return;
    animated(Transition::panelOut,
        [&] { assign(m_panel, std::optional<NotePanel>(), &WindowModel::panelChanged); });
    m_editor->focus();
}

void WindowModel::setJoinSheetShown(bool shown)
{
    animated(
        Transition::joinSheet, [&] { assign(m_joinSheetShown, shown, &WindowModel::joinSheetShownChanged); });
}

// MARK: Library changes and imports

void WindowModel::libraryChanged(const SyncResult& result)
{
    // A renamed note goes on under its new name, and so does text typed here
    // into a note whose file went: the person types on where they were.
    std::optional<QString> toast;
    // Renames are followed before removals are looked at. If A is open, was renamed to B and is
    // also listed as removed, followNote makes B the open note, so the loop below forgets A but
    // does not take the open note for a deleted one.
    if (m_openID) {
        const QString id = *m_openID;
        if (const auto to = result.renamed.constFind(id); to != result.renamed.cend()) {
            if (result.kept.contains(*to))
                toast = keptTypedText(result.removed.contains(id));
            followNote(id, *to);
        }
    }
    // Unset while the open note stays, true when its file was deleted, false when a newer version
    // wrote it. A note in both lists counts as written by the newer version, since that loop runs
    // last.
    std::optional<bool> closingDeleted;
    for (const QString& id : result.removed) {
        m_editor->forget(id);
        if (m_openID == id)
            closingDeleted = true;
    }
    // Its file stays as the newer version wrote it; this one only lets go of it.
    for (const QString& id : result.newer) {
        m_editor->forget(id);
        if (m_openID == id)
            closingDeleted = false;
    }
    if (result.foldersChanged && m_list.sidebar().folderID()
        && !m_list.folderName(m_list.sidebar().folderID()))
        setSidebar(SidebarItem::all());
    if (closingDeleted) {
        // What the editor holds unsaved is kept as a note of its own, which
        // stays open; with nothing unsaved the note closes.
        if (const std::optional<NoteMeta> note = keepUnsavedText(*m_openID)) {
            followNote(*m_openID, note->id);
            toast = keptTypedText(*closingDeleted);
        } else {
            closeNote();
            toast = *closingDeleted ? tr("This note was deleted on another device")
                                    : tr("This note was changed by a newer version of Velto");
        }
    }
    if (toast)
        showToast(*toast);
    // Runs whether or not the open note was touched, because changes to other notes alter the list
    // too. It comes after the open note is settled, so the rebuild sees the one that stays.
    animatedRebuildLocal();
    m_editor->refreshAttachments();
}

QString WindowModel::keptTypedText(bool deleted)
{
    return deleted
        ? tr("This note was deleted on another device. What you typed is kept as a note of its own.")
        : tr("This note was changed by a newer version of Velto. What you typed is kept as a note of its "
             "own.");
}

// Gives none when the client holds another note or nothing is unsaved, and the caller then closes
// the note. The unsaved text is taken out of the open note, so a second call is not a way to read
// it again.
std::optional<NoteMeta> WindowModel::keepUnsavedText(const QString& id)
{
    OpenNote* open = m_editorClient.note();
    const std::optional<RichDocument> text = open && open->id() == id ? open->takeUnsaved() : std::nullopt;
    if (!text)
        return std::nullopt;
    return m_app.libraryActions().keepTyped(id, *text);
}

// Moves the window from one id to another without closing the note. Nothing happens unless `from`
// is open here and `to` is already in the library.
void WindowModel::followNote(const QString& from, const QString& to)
{
    if (m_openID != from || !notes().contains(to))
        return;
    // The note goes on under the new id with its text, what it was made
    // from, and what it holds unsaved.
    OpenNotes& notes = m_app.openNotes();
    // Held for the length of this method, until the client has attached to the new note; the
    // matching release comes after that.
    OpenNote& next = notes.hold(to, true);
    if (OpenNote* old = m_editorClient.note(); old && old->id() == from)
        next.takeOver(*old);
    // What is stored under the new id is what its next write is merged over.
    if (const std::optional<QByteArray> stored = m_app.store().body(to))
        next.setBase(RichDocument::decode(*stored));
    // The editor moves only after the new note has the old one's text and its base, so there is no
    // moment in which it edits an unprepared note.
    m_editor->follow(from, next);
    m_editorClient.attach(to);
    notes.release(to);
    // Comes last because openChanged compares the client's note with the open id: with the client
    // already on the new note it saves there and does not detach it.
    setOpenID(to);
}

// MARK: Note list

const NoteMeta* WindowModel::findNote(const QString& id) const
{
    // Library notes are looked up before guest notes. The pointer leads into the index's own
    // table, so use it before the index changes and do not keep it.
    if (const auto found = notes().constFind(id); found != notes().constEnd())
        return &*found;
    if (const auto found = m_app.index().guestNotes().constFind(id);
        found != m_app.index().guestNotes().constEnd())
        return &*found;
    return nullptr;
}

void WindowModel::rebuildLocal()
{
    m_list.rebuild();
    m_selection.keepVisible();
    // An open note moved to the trash turns read-only, and one put back can be edited again. Guest
    // notes are not in notes(), so what applyLiveRole set for them stands.
    if (m_openID) {
        if (const auto open = notes().constFind(*m_openID); open != notes().constEnd())
            m_editor->setEditable(!open->deleted);
    }
}

// Goes through the registry to rebuild the windows; animatedRebuildLocal rebuilds this one only.
void WindowModel::animatedRebuild()
{
    m_app.windowRegistry().rebuildWindows(true);
}

void WindowModel::saveOpenNote()
{
    if (OpenNote* note = m_editorClient.note())
        note->saveNow();
}

void WindowModel::closeNotes(const QStringList& ids)
{
    if (m_openID && ids.contains(*m_openID))
        closeNote();
}

void WindowModel::animatedRebuildLocal()
{
    animated(Transition::list, [this] { rebuildLocal(); });
}

void WindowModel::setSortMode(SortMode mode)
{
    m_list.setSortMode(mode);
    animatedRebuild();
}

// Stores a drop in the list, with `ids` in the order after it. If the neighbours leave room, only
// the moved note gets a value: dropped between notes at 10 and 20 it gets HandOrder::between(10,
// 20), and the rest keep theirs. Otherwise the whole group is numbered anew.
void WindowModel::commitHandOrder(const QString& moved, const QStringList& ids)
{
    const auto movedNote = notes().constFind(moved);
    if (movedNote == notes().constEnd())
        return;
    const bool pinned = movedNote->pinned;
    const SortMode oldMode = m_list.sortMode();
    const QString key = m_list.sortKey();

    // Pinned and unpinned notes are ordered apart, so only notes pinned like the moved one count
    // as neighbours. Ids that are unknown or in the trash are left out, and if the moved note is
    // one of them nothing is stored.
    QStringList group;
    for (const QString& id : ids) {
        const auto note = notes().constFind(id);
        if (note != notes().constEnd() && note->pinned == pinned && !note->deleted)
            group.append(id);
    }
    const qsizetype j = group.indexOf(moved);
    if (j < 0)
        return;

    // The values from before the drop, for Undo. A note that had none is kept as none, so that
    // undoing takes its value away again.
    QHash<QString, std::optional<double>> before;
    for (const QString& id : std::as_const(group)) {
        const auto note = notes().constFind(id);
        before.insert(id, note == notes().constEnd() ? std::nullopt : note->order);
    }
    const auto orderOf = [&](const QString& id) { return before.value(id); };
    const std::optional<QString> previous = j > 0 ? std::optional(group.at(j - 1)) : std::nullopt;
    const std::optional<QString> next = j + 1 < group.size() ? std::optional(group.at(j + 1)) : std::nullopt;

    bool renumber = (previous && !orderOf(*previous)) || (next && !orderOf(*next));
    // Neighbours closer than 1e-9, such as 1 and 1.0000000005, leave no useful room for a value
    // between them.
    if (previous && next && orderOf(*previous) && orderOf(*next)
        && std::abs(*orderOf(*previous) - *orderOf(*next)) < 1e-9)
        renumber = true;
    // One note without a value anywhere in the group is enough to number all of it, because it has
    // no place among those that have one. The moved note may lack a value, as it is about to get
    // one.
    for (const QString& id : std::as_const(group)) {
        if (id != moved && !orderOf(id))
            renumber = true;
    }

    QHash<QString, std::optional<double>> after;
    if (renumber) {
        const QList<double> values = HandOrder::renumber(group.size());
        for (qsizetype i = 0; i < group.size(); ++i)
            after.insert(group.at(i), values.at(i));
    } else {
        // At either end of the group the missing neighbour is passed as none.
        after.insert(moved,
            HandOrder::between(
                previous ? orderOf(*previous) : std::nullopt, next ? orderOf(*next) : std::nullopt));
    }

    // Takes the application as an argument and captures nothing, so the Undo closure can keep a
    // copy of it without holding the model.
    const auto write = [](Application& app, const QHash<QString, std::optional<double>>& orders) {
        app.libraryActions().setOrder(orders);
    };
    // Written before the sort mode changes, because setSortMode rebuilds the windows and they must
    // find the new values.
    write(m_app, after);
    m_list.setHandSortDraft(false);
    setSortMode(SortMode::custom);

    const QPointer<WindowModel> self(this);
    showToast(tr("Sorted by hand"), undoTitle(), u"checkmark"_s, [self, write, before, key, oldMode] {
        if (!self)
            return;
        write(self->m_app, before);
        // The scope the drag happened in, even when the window shows another now.
        self->m_app.preferences().store(key, toString(oldMode));
        self->m_app.index().bumpSortVersion();
        self->animatedRebuild();
    });
}

// MARK: Open note

void WindowModel::open(const QString& id)
{
    if (!findNote(id))
        return;
    // A note is opened in one window at a time: if another has it, that one comes forward and
    // nothing changes here. If this window has it already, only the selection is set below.
    for (RegisteredWindow* window : m_app.windowRegistry().windows()) {
        if (window->openID() != id)
            continue;
        if (window != this) {
            window->bringForward();
            return;
        }
        break;
    }
    // Read by openChanged when it shows the note, so that opening puts the keyboard into the text.
    // Cleared again below for the case where the note was open already and openChanged did not
    // run.
    m_pendingFocus = true;
    // The note is open before the selection follows it, so the gallery under it stays where it was.
    animated(Transition::note, [&] {
        setOpenID(id);
        m_selection.setSelectedID(id);
    });
    m_pendingFocus = false;
}

// Unlike a bare setOpenID with none, as a change of scope uses, this also hands the keyboard back
// to the list.
void WindowModel::closeNote()
{
    if (!m_openID)
        return;
    animated(Transition::note, [this] { setOpenID(std::nullopt); });
    m_editor->resignFocus();
    Q_EMIT listFocusRequested();
}

void WindowModel::setOpenID(const std::optional<QString>& id)
{
    const std::optional<QString> old = m_openID;
    // Setting the same id again stops here, so saving, pruning and binding the editor run once for
    // each real change.
    if (!assign(m_openID, id, &WindowModel::openIDChanged))
        return;
    openChanged(old);
    refreshTitle();
}

void WindowModel::openChanged(const std::optional<QString>& old)
{
    // Saved first, while the client still holds the old note. pruneAttachments below reads the
    // stored body, so an image just put in but not yet saved would look unused and lose its file.
    saveOpenNote();
    if (old && old != m_openID) {
        // An empty note goes before its attachments are looked at; once it has left the library,
        // pruneAttachments skips it.
        pruneIfEmpty(*old);
        pruneAttachments(*old);
        if (old->startsWith(Application::guestPrefix))
            m_app.wipeGuestFiles(*old);
        m_editor->clearRemoteCursors();
        // A note followed under its new id keeps its open note, text and all.
        if (const OpenNote* open = m_editorClient.note(); !open || open->id() != m_openID)
            m_editorClient.detach();
        m_carets.clear();
    }
    const NoteMeta* note = m_openID ? findNote(*m_openID) : nullptr;
    // Taken both when no note is open and when the open id is in neither table of the index.
    if (!note) {
        m_editorClient.detach();
        // The editor hides after a delay, and opening another note in the meantime cancels that,
        // since each call of setVisible cancels a pending hide.
        m_editor->setVisible(false, hideDelay);
        m_editor->unload();
        // Makes the one rebuild that noteSaved put off while the note was open.
        if (m_rebuildPending) {
            m_rebuildPending = false;
            animatedRebuildLocal();
        }
        return;
    }
    const QString id = *m_openID;
    const bool editable = !note->deleted;
    m_editor->setVisible(true, 0);
    m_selection.setSelectedID(id);
    OpenNote& open = m_editorClient.attach(id);
    // A live note's text is its session's; until the session has one, the note shows what it has.
    if (open.textState() == OpenNote::TextState::empty) {
        if (const LiveSharing* sharing = m_app.liveSharing(); sharing && m_app.index().isLive(id))
            open.load(sharing->liveDocument(id).value_or(RichDocument::empty()));
        else
            open.load(RichDocument::empty());
    }
    m_editor->show(open, m_pendingFocus);
    m_editor->setEditable(editable);
    // After setEditable, because for a live note the role decides as well and can turn editing off
    // again.
    attachLiveEditorIfNeeded();
    m_pendingFocus = false;
}

// While a note is open the list is only marked for a rebuild. Three saves during one stay in a
// note lead to a single rebuild when it closes.
void WindowModel::noteSaved(const QString&)
{
    if (m_openID)
        m_rebuildPending = true;
    else
        animatedRebuildLocal();
}

void WindowModel::pruneIfEmpty(const QString& id)
{
    if (!m_app.libraryActions().removeIfEmpty(id, isHosted(id)))
        return;
    m_editor->forget(id);
    if (m_selection.selectedID() == id)
        m_selection.setSelectedID(std::nullopt);
    animatedRebuild();
}

// Deletes attachment files that the stored text no longer names. Notes hosted from here and notes
// outside the library are left alone.
void WindowModel::pruneAttachments(const QString& id)
{
    if (isHosted(id) || !notes().contains(id))
        return;
    const std::optional<AttachmentFiles> files = m_app.attachmentFiles(id);
    // Without a folder there is nothing to delete, and the body need not be read and decoded.
    if (!files || !QDir(files->directory()).exists())
        return;
    const QStringList names = storedDocument(m_app.store(), id).attachmentNames();
    const QSet<QString> keeping(names.begin(), names.end());
    // The work runs in the background on copies of the folder and the names, so it does not touch
    // the model, which may be gone by then.
    m_app.background().start([files = *files, keeping]() mutable { files.prune(keeping); });
}

void WindowModel::focusList()
{
    Q_EMIT listFocusRequested();
}

void WindowModel::openFirstFound()
{
    // Results for the text are still to come, so the wish is remembered and finishSearchChange
    // carries it out. Typing on drops it.
    if (!m_search.answered()) {
        m_openWhenFound = true;
        return;
    }
    if (!m_list.visibleIDs().isEmpty())
        open(m_list.visibleIDs().first());
}

void WindowModel::escape()
{
    // One step for each press: the first closes the note and leaves the search as it is, the next
    // clears the search.
    if (m_openID) {
        closeNote();
        return;
    }
    if (!m_search.searching() && !m_search.presented())
        return;
    m_search.setText(QString());
    m_search.setPresented(false);
    Q_EMIT listFocusRequested();
}

// MARK: Commands

void WindowModel::newNote()
{
    m_search.setText(QString());
    // A new note belongs to the library and not to the live list, so the window goes to all notes
    // to show it.
    if (m_list.sidebar().kind() == SidebarItem::Kind::live)
        setSidebar(SidebarItem::all());
    if (m_openID) {
        const auto open = notes().constFind(*m_openID);
        if (open != notes().constEnd() && open->title.isEmpty() && open->preview.isEmpty()) {
            // Still blank: no second empty note.
            m_editor->focus();
            return;
        }
    }
    open(m_app.libraryActions().newNote(m_list.sidebar().folderID()).id);
}

// MARK: Folders

void WindowModel::newFolder()
{
    const QString id = m_folderNames.create();
    setSidebar(SidebarItem::folder(id));
    m_folderNames.setRenaming(id);
}

// MARK: Live sharing

std::shared_ptr<LiveSession> WindowModel::live() const
{
    if (!m_openID)
        return nullptr;
    const LiveSharing* sharing = m_app.liveSharing();
    if (!sharing)
        return nullptr;
    // A missing entry gives a null pointer, so the lookup falls through from hosted to guest
    // sessions, and a null result means that the open note is not live.
    if (std::shared_ptr<LiveSession> hosted = sharing->hosts().value(*m_openID))
        return hosted;
    return sharing->guestSessions().value(*m_openID);
}

std::shared_ptr<LiveSession> WindowModel::hostedSession(const QString& id) const
{
    const LiveSharing* sharing = m_app.liveSharing();
    return sharing ? sharing->hosts().value(id) : nullptr;
}

bool WindowModel::isHosted(const QString& id) const
{
    const LiveSharing* sharing = m_app.liveSharing();
    return sharing && sharing->hosts().contains(id);
}

QList<Peer> WindowModel::livePeers() const
{
    return m_app.index().peerLists().value(m_openID.value_or(QString()));
}

std::optional<Invite> WindowModel::liveInvite() const
{
    LiveSharing* sharing = m_app.liveSharing();
    if (!m_openID || !sharing)
        return std::nullopt;
    return sharing->invite(*m_openID);
}

PeerRole WindowModel::liveRole() const
{
    if (!m_openID)
        return PeerRole::editor;
    if (m_app.index().sharedIDs().contains(*m_openID))
        return PeerRole::host;
    // A note with no recorded role counts as editor, so applyLiveRole does not lock a note that is
    // not shared.
    return m_app.index().guestRoles().value(*m_openID, PeerRole::editor);
}

// MARK: Live commands

void WindowModel::offer(const NearbyDevice& device)
{
    if (LiveSharing* sharing = m_app.liveSharing(); sharing && m_openID)
        sharing->offer(*m_openID, device);
}

void WindowModel::startSharing()
{
    if (!m_openID)
        return;
    const QString id = *m_openID;
    if (const auto note = notes().constFind(id); note != notes().cend() && note->deleted)
        return;
    if (id.startsWith(Application::guestPrefix))
        return;
    // What was typed is saved before the session starts, so sharing does not begin from older
    // text.
    saveOpenNote();
    LiveSharing* sharing = m_app.liveSharing();
    if (!sharing || sharing->hosts().contains(id))
        return;
    sharing->startSharing(id);
    // The note is already open and openChanged will not run again, so the editor is tied to the
    // new session here.
    attachLiveEditorIfNeeded();
}

// A host ends the session for the note and a guest only leaves it; `announce` matters just for the
// host. A note that is not live is left alone.
void WindowModel::stopLive(bool announce)
{
    if (!m_openID)
        return;
    const QString id = *m_openID;
    LiveSharing* sharing = m_app.liveSharing();
    if (!sharing)
        return;
    if (sharing->hosts().contains(id))
        sharing->stopSharing(id, announce);
    else if (sharing->guestSessions().contains(id))
        leaveNote(id);
}

void WindowModel::leaveNote(const QString& key)
{
    // Only guest keys can be left, so a library note passed by mistake is not touched.
    if (!key.startsWith(Application::guestPrefix))
        return;
    if (LiveSharing* sharing = m_app.liveSharing())
        sharing->leave(key);
    showToast(tr("Left the note"));
}

void WindowModel::makeNewLink()
{
    if (!m_openID || !isHosted(*m_openID))
        return;
    if (LiveSharing* sharing = m_app.liveSharing())
        sharing->newLink(*m_openID);
    showToast(tr("New link ready. The old one no longer works."));
}

void WindowModel::togglePersonRole(const QString& id)
{
    const std::shared_ptr<LiveSession> session = m_openID ? hostedSession(*m_openID) : nullptr;
    if (!session)
        return;
    const QList<Peer> peers = livePeers();
    const auto person = std::find_if(peers.cbegin(), peers.cend(), [&](const Peer& p) { return p.id == id; });
    // The host's own role is fixed. For others a viewer becomes an editor, and any other role
    // becomes viewer.
    if (person == peers.cend() || person->role == PeerRole::host)
        return;
    session->setRole(id, person->role == PeerRole::viewer ? PeerRole::editor : PeerRole::viewer);
}

void WindowModel::removePerson(const QString& id)
{
    const std::shared_ptr<LiveSession> session = m_openID ? hostedSession(*m_openID) : nullptr;
    if (!session)
        return;
    const QList<Peer> peers = livePeers();
    const auto person = std::find_if(peers.cbegin(), peers.cend(), [&](const Peer& p) { return p.id == id; });
    if (person == peers.cend())
        return;
    const QString name = person->name;
    session->remove(id);
    // The removed person still holds the link; only a new one keeps them out.
    const QPointer<WindowModel> self(this);
    showToast(tr("Removed %1").arg(name), tr("New Link"), u"checkmark"_s, [self] {
        if (self)
            self->makeNewLink();
    });
}

void WindowModel::openGuestNote(const QString& key)
{
    setJoinSheetShown(false);
    setJoinPendingCode(std::nullopt);
    // The scope changes before the note opens, because a change of scope closes the open note; the
    // other way round, the guest note would close at once.
    setSidebar(SidebarItem::live());
    open(key);
}

void WindowModel::applyLiveRole()
{
    if (!m_openID)
        return;
    const auto note = notes().constFind(*m_openID);
    const bool trashed = note != notes().cend() && note->deleted;
    // Both must allow it: the note is not in the trash and the role is not viewer. A host whose
    // note is in the trash cannot type in it either.
    m_editor->setEditable(!trashed && liveRole() != PeerRole::viewer);
}

// MARK: Binding the editor

void WindowModel::attachLiveEditorIfNeeded()
{
    // The editor must already show the open note, so this is called after show(). Otherwise the
    // carets of one note could be drawn in the text of another.
    if (!live() || m_editor->currentID() != m_openID)
        return;
    applyLiveRole();
    m_editorClient.attach(*m_openID);
    m_carets.bind();
}

// MARK: Events

void WindowModel::livePeersChanged(
    const QList<Peer>& joined, const QList<Peer>& left, bool firstReport, bool hosting)
{
    // The carets of those who left go first, whether or not a toast follows.
    m_carets.left(left);
    // A guest's first report lists everyone already there: nobody new to it.
    if (!joined.isEmpty() && (!firstReport || hosting))
        showToast(tr("%1 joined").arg(joined.first().name));
    // Only the first name is told, however many left. If people joined in the same report, this
    // toast takes the place of the one for them.
    if (!left.isEmpty())
        showToast(tr("%1 left").arg(left.first().name));
}

void WindowModel::liveRoleChanged(PeerRole role)
{
    applyLiveRole();
    showToast(role == PeerRole::viewer ? tr("You can only view this note now") : tr("You can edit again"));
}

void WindowModel::liveStopped()
{
    // The carets are let go whatever panel is up. Only the share panel closes with the session;
    // the format panel stays.
    m_carets.unbind();
    if (m_panel == NotePanel::share)
        closePanel();
}

void WindowModel::remoteCursorMoved(const RemoteCursor& cursor)
{
    m_carets.moved(cursor);
}

} // namespace velto
