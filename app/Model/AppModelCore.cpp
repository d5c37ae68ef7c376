/*
 * Runs the state of one window: it ties a note list, a selection, a search and an editor to the
 * shared core that holds notes and folders. The constructor wires the editor callbacks, restores
 * the scope, builds the list, picks a selection and registers with the core before it posts the
 * opening of a note. A later change of scope or search rebuilds the list first, then repairs the
 * selection against the visible ids. Toasts, dialogs and panels change inside animated blocks.
 * Changes synced from elsewhere enter through libraryChanged, which may reload or close the open
 * note.
 */
#include "app/Model/AppModel.h"

#include "app/Model/Announce.h"
#include "app/Model/AppCore.h"
#include "app/Model/Preferences.h"

#include <QSettings>

namespace velto {

using namespace Qt::StringLiterals;

namespace {

// Marks a stored sidebar value as a folder scope; restoreScope cuts it off to get the folder id.
const QString folderPrefix = u"folder:"_s;

} // namespace

// MARK: Small types

size_t qHash(const SidebarItem& item, size_t seed)
{
    // A scope without a folder hashes an empty string in its place, so the kind alone has to tell
    // those scopes apart.
    return qHashMulti(seed, int(item.kind()), item.folderID().value_or(QString()));
}

QDebug operator<<(QDebug debug, const SidebarItem& item)
{
    // Puts the stream's spacing back on return; otherwise nospace would carry over into whatever
    // the caller prints next.
    QDebugStateSaver saver(debug);
    switch (item.kind()) {
    case SidebarItem::Kind::all:
        return debug.nospace() << "SidebarItem(all)";
    case SidebarItem::Kind::live:
        return debug.nospace() << "SidebarItem(live)";
    case SidebarItem::Kind::folder:
        break;
    }
    // The other kinds have returned by now, so the dereference relies on a folder item carrying an
    // id.
    return debug.nospace() << "SidebarItem(folder " << *item.folderID() << ')';
}

QDebug operator<<(QDebug debug, const NoteSection& section)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "NoteSection(" << section.id << ", " << section.title << ',';
    for (const NoteMeta& note : section.notes)
        debug << ' ' << note.id;
    return debug << ')';
}

// The undo in commitHandOrder writes these words to the settings and sortModeFromString turns them
// back, so the two functions must change together.
QString toString(SortMode mode)
{
    return mode == SortMode::custom ? u"custom"_s : u"recent"_s;
}

SortMode sortModeFromString(const QString& text)
{
    // Unknown text counts as recent, and so does the empty string read from a setting that was
    // never written.
    return text == u"custom" ? SortMode::custom : SortMode::recent;
}

// MARK: Construction

AppModel::AppModel(AppCore& core, WindowSeed seed, std::unique_ptr<WindowEditor> editor, QObject* parent)
    : WindowModel(parent)
    , m_core(core)
    , m_seed(std::move(seed))
    , m_editor(std::move(editor))
    , m_search(core)
{
    connect(&m_search, &NoteSearch::resultsChanged, this, &AppModel::finishSearchChange);
    wireEditor();
    // Read before this model registers itself below. Zero means no other window is there, and only
    // then are the last run's selection and the stored reopen note used.
    const int others = int(m_core.windows().size());
    const bool opened = m_core.wasOpened(m_seed.id);
    QSettings& settings = m_core.preferences().settings();
    // Read before the scope is restored: a folder scope selects its first
    // note, which would overwrite the last run's selection.
    const QString lastNote = others == 0 ? settings.value(NoteSelection::lastNoteKey).toString() : QString();

    restoreScope(others, opened);
    // setSidebar rebuilds only when the list reports a new scope, so a window that stays on its
    // initial scope gets its rows here.
    rebuildLocal();

    std::optional<QString> reopen;
    if (others == 0) {
        const QString stored = settings.value(AppCore::reopenNoteKey).toString();
        // Removed as soon as it is read, so one stored request reopens the note once and not at
        // later starts.
        settings.remove(AppCore::reopenNoteKey);
        if (!stored.isEmpty())
            reopen = stored;
    }
    // A note named in the seed of an opened window wins over the stored one.
    if (opened && m_seed.note)
        reopen = m_seed.note;

    // The last run's note counts only if the restored scope shows it. Otherwise the first row is
    // selected, or nothing when the list is empty.
    if (!lastNote.isEmpty() && m_list.visibleIDs().contains(lastNote))
        m_selection.setSelectedID(lastNote);
    else
        m_selection.setSelectedID(
            m_list.visibleIDs().isEmpty() ? std::nullopt : std::optional(m_list.visibleIDs().first()));

    m_editor->applyOptions();
    m_editor->applyTheme();
    m_core.registerModel(*this);

    connect(&m_core, &AppCore::notesChanged, this, &AppModel::refreshTitle);
    connect(&m_core, &AppCore::foldersChanged, this, &AppModel::refreshTitle);
    connect(&m_core, &AppCore::guestNotesChanged, this, &AppModel::refreshTitle);
    // Gives refreshTitle a value to compare with, so windowTitleChanged is emitted only once the
    // title differs from this one.
    m_shownTitle = windowTitle();

    const bool makeNote = opened && m_seed.newNote;
    // The note is looked up when the posted block runs, not when it is queued, so one that
    // vanished in between is not opened. A request for a new note takes precedence over reopening.
    m_core.scheduler().post(this, [this, makeNote, reopen] {
        if (makeNote)
            newNote();
        else if (reopen && (notes().contains(*reopen) || m_core.guestNotes().contains(*reopen)))
            open(*reopen);
    });
}

AppModel::~AppModel() = default;

const QHash<QString, NoteMeta>& AppModel::notes() const
{
    return m_core.notes();
}

void AppModel::wireEditor()
{
    // The callbacks hold a guarded pointer, which turns null once the model is destroyed. A late
    // call from the editor then does nothing, or gets no attachment files.
    const QPointer<AppModel> self(this);
    m_editor->filesFor = [self](const QString& id) -> std::optional<AttachmentFiles> {
        return self ? self->m_core.attachmentFiles(id) : std::nullopt;
    };
    m_editor->onOpenImage = [self](const QUrl& file) {
        if (self)
            self->setViewerURL(file);
    };
    // The editor supplies its own undo, and the model only carries it in the toast until that
    // toast is replaced or dismissed.
    m_editor->onRemoved = [self](std::function<void()> undo) {
        if (self)
            self->showToast(tr("Removed"), tr("Undo"), u"trash"_s, std::move(undo));
    };
    m_editor->onSave = [self](const QString& id, const RichDocument& doc) {
        if (self)
            self->commit(id, doc);
    };
    m_editor->onEscape = [self] {
        if (self)
            self->escape();
    };
    m_editor->onFocusChange = [self](bool focused) {
        if (self)
            self->setEditorFocused(focused);
    };
}

// Tries the seed's folder, then the front window's scope, then the stored scope. If none applies,
// the list keeps the scope it began with.
void AppModel::restoreScope(int others, bool opened)
{
    const auto isFolder = [this](const QString& id) {
        return std::any_of(m_core.folders().begin(), m_core.folders().end(),
            [&](const Folder& folder) { return folder.id == id; });
    };
    if (opened && m_seed.folder && isFolder(*m_seed.folder)) {
        setSidebar(SidebarItem::folder(*m_seed.folder));
        return;
    }
    if (opened && others > 0) {
        if (WindowModel* front = m_core.frontWindow()) {
            // Another AppModel can pass on whatever scope it shows; a window of a different class
            // can offer only a folder.
            if (const auto* model = qobject_cast<AppModel*>(front))
                setSidebar(model->list().sidebar());
            else if (const auto folder = front->folderScope())
                setSidebar(SidebarItem::folder(*folder));
            // Returns even if the front window named no folder, so the stored scope is not
            // consulted once there is a window to follow.
            return;
        }
    }
    const QString stored = m_core.preferences().settings().value(NoteList::sidebarKey).toString();
    // A stored "folder:abc" selects folder "abc" if it still exists. Other text, or a folder that
    // is gone, leaves the scope as it is.
    if (stored.startsWith(folderPrefix) && isFolder(stored.sliced(folderPrefix.size())))
        setSidebar(SidebarItem::folder(stored.sliced(folderPrefix.size())));
}

// MARK: Scope and selection

void AppModel::setSidebar(const SidebarItem& item)
{
    // Choosing the scope already shown must not close the open note or clear the search, so the
    // rest runs only on a real change.
    if (m_list.setSidebar(item))
        scopeChanged();
}

void AppModel::scopeChanged()
{
    // The old query is dropped and the note closed before the rebuild, so neither is carried into
    // the new scope. A selected note that the new scope also lists stays selected.
    m_search.setText(QString());
    setOpenID(std::nullopt);
    rebuildLocal();
    if (!m_selection.selectedID() || !m_list.visibleIDs().contains(*m_selection.selectedID()))
        m_selection.setSelectedID(
            m_list.visibleIDs().isEmpty() ? std::nullopt : std::optional(m_list.visibleIDs().first()));
    // With no note open the title is that of the list, so it has to follow the scope.
    refreshTitle();
}

void AppModel::finishSearchChange()
{
    // The rebuild comes first because both checks below compare against the visible ids it
    // produces. Unlike a change of scope, a search leaves the open note alone as long as it is
    // still listed.
    animatedRebuildLocal();
    if (m_openID && !m_list.visibleIDs().contains(*m_openID))
        setOpenID(std::nullopt);
    if (!m_selection.selectedID() || !m_list.visibleIDs().contains(*m_selection.selectedID()))
        m_selection.setSelectedID(
            m_list.visibleIDs().isEmpty() ? std::nullopt : std::optional(m_list.visibleIDs().first()));
}

void AppModel::setViewerURL(const std::optional<QUrl>& url)
{
    assign(m_viewerURL, url, &AppModel::viewerURLChanged);
}

void AppModel::setRenamingFolder(const std::optional<QString>& id)
{
    assign(m_renamingFolder, id, &AppModel::renamingFolderChanged);
}

void AppModel::bumpFormatToken()
{
    // A counter rather than a flag: the value differs after each request, so two requests in a row
    // both show as a change.
    ++m_formatToken;
    Q_EMIT formatTokenChanged();
}

void AppModel::bumpShareToken()
{
    ++m_shareToken;
    Q_EMIT shareTokenChanged();
}

void AppModel::setJoinPendingCode(const std::optional<QString>& code)
{
    assign(m_joinPendingCode, code, &AppModel::joinPendingCodeChanged);
}

void AppModel::setLiveEndReason(const std::optional<QString>& reason)
{
    assign(m_liveEndReason, reason, &AppModel::liveEndReasonChanged);
}

void AppModel::setQrLink(const std::optional<QString>& link)
{
    assign(m_qrLink, link, &AppModel::qrLinkChanged);
}

void AppModel::setEditorFocused(bool focused)
{
    assign(m_editorFocused, focused, &AppModel::editorFocusedChanged);
}

// MARK: Window

void AppModel::attach(WindowHost& host)
{
    if (m_host == &host)
        return;
    m_host = &host;
    // Before a host is attached, refreshTitle has no window to tell, so the current title is
    // handed over here.
    m_host->showTitle(windowTitle());
    m_core.setLastActive(this);
}

void AppModel::windowActivated()
{
    m_core.setLastActive(this);
}

bool AppModel::isKeyWindow() const
{
    return m_host && m_host->isActive();
}

bool AppModel::isWindowVisible() const
{
    return m_host && m_host->isShown();
}

void AppModel::bringForward()
{
    if (m_host)
        m_host->bringForward();
}

void AppModel::hideWindow()
{
    if (m_host)
        m_host->hideWindow();
}

// Unregisters last, so a save caused by the flush still happens while the core knows this model.
void AppModel::windowClosed()
{
    m_selection.reset();
    setOpenID(std::nullopt);
    m_editor->flush();
    m_editor->setVisible(false, 0);
    m_core.unregisterModel(*this);
}

QString AppModel::windowTitle() const
{
    // An open note with an empty title, or an id that findNote can't resolve, falls back on the
    // title of the list.
    if (const NoteMeta* note = m_openID ? findNote(*m_openID) : nullptr; note && !note->title.isEmpty())
        return note->title;
    return m_list.title();
}

void AppModel::refreshTitle()
{
    const QString title = windowTitle();
    // The host is told on each call, while the signal below goes out only when the text differs
    // from the last one.
    if (m_host)
        m_host->showTitle(title);
    if (title == m_shownTitle)
        return;
    m_shownTitle = title;
    Q_EMIT windowTitleChanged();
}

// MARK: Toasts, dialogs and panels

void AppModel::showToast(const QString& text, const std::optional<QString>& actionTitle, const QString& icon,
    std::function<void()> action)
{
    Toast toast;
    toast.message = text;
    toast.actionTitle = actionTitle;
    toast.icon = icon;
    toast.action = std::move(action);
    showToast(toast);
}

void AppModel::showToast(const Toast& toast)
{
    // There is one toast at a time: a new one replaces the old together with its action, so an
    // earlier undo can no longer be reached from it.
    animated(Transition::toastIn, [&] {
        m_toast = toast;
        Q_EMIT toastChanged();
    });
    scheduleToastDismiss(toast.id);
    // The message and the action are spoken as one sentence pair: "Removed" with "Undo" becomes
    // "Removed. Undo".
    Announce::say(toast.actionTitle ? toast.message + u". "_s + *toast.actionTitle : toast.message);
}

void AppModel::scheduleToastDismiss(const QUuid& id)
{
    m_toastTimer.cancel();
    m_toastTimer = m_core.scheduler().after(toastSeconds, this, [this, id] {
        // The id ties the timer to its own toast, so it can't take away one that was shown later.
        if (!m_toast || m_toast->id != id)
            return;
        animated(Transition::toastOut, [&] {
            m_toast.reset();
            Q_EMIT toastChanged();
        });
    });
}

void AppModel::pauseToast(bool paused)
{
    if (!m_toast)
        return;
    // Resuming starts the full toastSeconds again, not what was left when the pause began.
    if (paused)
        m_toastTimer.cancel();
    else
        scheduleToastDismiss(m_toast->id);
}

void AppModel::dismissToast()
{
    m_toastTimer.cancel();
    animated(Transition::toastOut, [&] {
        m_toast.reset();
        Q_EMIT toastChanged();
    });
}

void AppModel::confirm(const QString& title, const QString& message, const QString& confirmTitle,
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

void AppModel::ask(const DialogRequest& request)
{
    animated(Transition::sheetIn, [&] {
        // A second request replaces the first, whose action is not run by the replacement.
        m_dialog = request;
        Q_EMIT dialogChanged();
    });
}

void AppModel::dismissDialog()
{
    animated(Transition::sheetOut, [&] {
        m_dialog.reset();
        Q_EMIT dialogChanged();
    });
}

void AppModel::togglePanel(NotePanel panel)
{
    animated(Transition::sheetIn, [&] {
        // Asking for the panel already shown closes it; asking for another swaps it in. Focus
        // stays where it is, unlike in closePanel.
        assign(m_panel, m_panel == panel ? std::nullopt : std::optional(panel), &AppModel::panelChanged);
    });
}

void AppModel::closePanel()
{
    // Without this check a call with no panel open would still pull the focus into the editor.
    if (!m_panel)
        return;
    animated(
        Transition::panelOut, [&] { assign(m_panel, std::optional<NotePanel>(), &AppModel::panelChanged); });
    m_editor->focus();
}

void AppModel::setJoinSheetShown(bool shown)
{
    animated(
        Transition::joinSheet, [&] { assign(m_joinSheetShown, shown, &AppModel::joinSheetShownChanged); });
}

// MARK: Library changes and imports

void AppModel::libraryChanged(const SyncResult& result)
{
    // Only the message is noted inside the loops, so the editor forgets all the listed ids before
    // the note is closed.
    std::optional<QString> closing;
    for (const QString& id : result.removed) {
        m_editor->forget(id);
        if (m_openID == id)
            closing = tr("This note was deleted on another device");
    }
    // Its file stays as the newer version wrote it; this one only lets go of it.
    for (const QString& id : result.newer) {
        m_editor->forget(id);
        if (m_openID == id)
            closing = tr("This note was changed by a newer version of Velto");
    }
    // Moving off a vanished folder also closes the open note through scopeChanged, and the reload
    // branch below is then skipped.
    if (result.foldersChanged && m_list.sidebar().folderID()
        && !m_list.folderName(m_list.sidebar().folderID()))
        setSidebar(SidebarItem::all());
    if (closing) {
        closeNote();
        showToast(*closing);
    } else if (m_openID && result.changed.contains(*m_openID)) {
        const QString id = *m_openID;
        RichDocument doc = RichDocument::decode(m_core.store().body(id).value_or(QByteArray()));
        // The base follows only when the editor reports that it took the new body. Otherwise the
        // old base stays, matching the text the pending edits began from.
        if (m_editor->reloadIfClean(id, doc))
            m_editorBase = EditorBase {id, std::move(doc)};
    }
    animatedRebuildLocal();
    m_editor->refreshAttachments();
}

} // namespace velto
