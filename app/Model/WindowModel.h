#pragma once

#include "app/Model/DialogRequest.h"
#include "app/Model/EditorClient.h"
#include "app/Model/FolderNames.h"
#include "app/Model/LiveCarets.h"
#include "app/Model/NoteCommands.h"
#include "app/Model/NoteExporter.h"
#include "app/Model/NoteImporter.h"
#include "app/Model/NoteList.h"
#include "app/Model/NoteSearch.h"
#include "app/Model/NoteSelection.h"
#include "app/Model/RegisteredWindow.h"
#include "app/Model/Toast.h"
#include "app/Model/Transition.h"
#include "app/Model/WindowEditor.h"
#include "app/Model/WindowHost.h"
#include "app/Model/WindowTypes.h"
#include "core/Invite.h"
#include "core/LiveMessages.h"
#include "platform/Scheduler.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace velto {

class Application;
class LiveSession;
struct NearbyDevice;

// The model of one note window: the open note and its editor, toasts,
// dialogs and panels, and the note commands, over the parts it is made of
// (the note list, its search and selection, import, export, folder names and
// the live carets), which views may reach directly. Main thread only. Setters notify only on a real change,
// except the toast and the dialog, which always notify. A change that views should animate is notified while
// transition() holds its kind.
class WindowModel final : public RegisteredWindow {
    Q_OBJECT

public:
    // Registers with the application object; a note the seed or a relaunch
    // asks for opens on the next turn of the event loop.
    WindowModel(
        Application& app, WindowSeed seed, std::unique_ptr<WindowEditor> editor, QObject* parent = nullptr);
    ~WindowModel() override;

    Application& app() const { return m_app; }
    const WindowSeed& seed() const override { return m_seed; }
    WindowEditor& editor() override { return *m_editor; }
    const QHash<QString, NoteMeta>& notes() const;

    // MARK: Window

    // Binds the model to the window that shows it, which then shows
    // windowTitle(), calls windowActivated() when it becomes active and
    // windowClosed() when it closes. Makes this the last active model.
    void attach(WindowHost& host);
    WindowHost* host() const { return m_host; }
    void windowActivated();
    // Leaves the registry, closing the open note first.
    void windowClosed();
    bool hasWindow() const override { return m_host != nullptr; }
    bool isKeyWindow() const override;
    bool isWindowVisible() const override;
    void bringForward() override;
    void hideWindow() override;
    QString windowTitle() const;
    // What the change being notified is; none for a change at once.
    const std::optional<Transition>& transition() const { return m_transitions.current(); }

    // MARK: Scope and list

    NoteList& list() { return m_list; }
    const NoteList& list() const { return m_list; }
    // Changes the scope: ends the search, closes the note and selects in the new list.
    void setSidebar(const SidebarItem& item);
    std::optional<QString> folderScope() const override { return m_list.sidebar().folderID(); }
    // Lists again and drops picks that left the list.
    void rebuildLocal() override;
    // Never reorders the list under an open note: it catches up when the note closes.
    void noteSaved(const QString& id) override;
    // Rebuilds every window's list, animated.
    void animatedRebuild();
    void animatedRebuildLocal();
    // Stores the mode of the current scope and rebuilds every window, even
    // when the mode is the same.
    void setSortMode(SortMode mode);
    // The list's order after a drag: the moved note gets a place between its
    // new neighbours, or its group is numbered again; undone from the toast.
    void commitHandOrder(const QString& moved, const QStringList& ids);

    // MARK: Selection

    NoteSelection& selection() { return m_selection; }
    const NoteSelection& selection() const { return m_selection; }

    // MARK: Search

    NoteSearch& search() { return m_search; }
    const NoteSearch& search() const { return m_search; }

    // MARK: Open note

    std::optional<QString> openID() const override { return m_openID; }
    // Shows the note in the window that already shows it, else here.
    void open(const QString& id) override;
    void closeNote();
    // Closes the note, else ends the search.
    void escape();
    // Asks the list to take the keyboard focus (the search field's Down arrow).
    void focusList();
    // Opens the first note the list shows (Return in the search field); while
    // the store has not answered the search yet, the first it finds.
    void openFirstFound();
    bool editorFocused() const { return m_editorFocused; }
    static constexpr double hideDelay = 0.45;
    // The open note writes what it holds unsaved now.
    void saveOpenNote();

    // MARK: Commands

    void newNote();
    // The note and folder commands as this window gives them.
    NoteCommands& commands() { return m_commands; }
    // Adds a folder, shows it and edits its name.
    void newFolder();
    FolderNames& folderNames() { return m_folderNames; }
    const FolderNames& folderNames() const { return m_folderNames; }

    NoteExporter& exporter() { return m_exporter; }
    const NoteExporter& exporter() const { return m_exporter; }
    NoteImporter& importer() { return m_importer; }

    // MARK: Toasts, dialogs, panels

    const std::optional<Toast>& toast() const { return m_toast; }
    void showToast(const QString& text, const std::optional<QString>& actionTitle = std::nullopt,
        const QString& icon = QStringLiteral("checkmark"), std::function<void()> action = {});
    // A toast with the id of the one showing only changes its words.
    void showToast(const Toast& toast) override;
    // True while the pointer rests on the toast or the keyboard is in it.
    void pauseToast(bool paused);
    // The title of a toast's action that takes its command back.
    static QString undoTitle();
    void dismissToast();
    static constexpr double toastSeconds = 4;
    const std::optional<DialogRequest>& dialog() const { return m_dialog; }
    void confirm(const QString& title, const QString& message, const QString& confirmTitle, bool destructive,
        bool cancellable, std::function<void()> action);
    void ask(const DialogRequest& request) override;
    void dismissDialog();
    const std::optional<NotePanel>& panel() const { return m_panel; }
    void togglePanel(NotePanel panel);
    void closePanel();
    bool joinSheetShown() const { return m_joinSheetShown; }
    void setJoinSheetShown(bool shown);
    void closeJoin() { setJoinSheetShown(false); }

    // MARK: Other window state

    const std::optional<QUrl>& viewerURL() const { return m_viewerURL; }
    void setViewerURL(const std::optional<QUrl>& url);
    // The format panel of the open note, on or off; nothing without a note.
    void toggleFormatPanel();
    // The share panel of the open note, opened; nothing without a note.
    void showSharePanel();
    const std::optional<QString>& joinPendingCode() const { return m_joinPendingCode; }
    void setJoinPendingCode(const std::optional<QString>& code);
    const std::optional<QString>& qrLink() const { return m_qrLink; }
    void setQrLink(const std::optional<QString>& link);

    // Forgets, closes or reloads what changed in the library folder, then
    // rebuilds the list.
    void libraryChanged(const SyncResult& result) override;
    // The open note goes on under another id; the editor keeps its text.
    void followNote(const QString& from, const QString& to) override;
    // What a window says when the open note went elsewhere and what was typed in it was kept.
    static QString keptTypedText(bool deleted);

    void importFiles(const QList<QUrl>& urls) override { m_importer.importFiles(urls, {}); }
    // The notes went from the library (to Recently Deleted, or for good): the
    // open one among them closes.
    void closeNotes(const QStringList& ids) override;

    // MARK: Live sharing

    // The session of the open note; none when it is not live.
    std::shared_ptr<LiveSession> live() const;
    QList<Peer> livePeers() const;
    // The open hosted note's invite, once it can be handed out.
    std::optional<Invite> liveInvite() const;
    PeerRole liveRole() const;
    LiveCarets& carets() { return m_carets; }
    const LiveCarets& carets() const { return m_carets; }

    void startSharing();
    // Stops hosting the open note, or leaves it when it is a guest note.
    void stopLive(bool announce);
    void leaveNote(const QString& key);
    void makeNewLink();
    // Offers the open hosted note to a nearby device.
    void offer(const NearbyDevice& device);
    // Between editor and viewer; the host stays host.
    void togglePersonRole(const QString& id);
    void removePerson(const QString& id);
    void openGuestNote(const QString& key);
    // Editable unless the note is in the trash or this user only views it.
    void applyLiveRole();
    // Attaches the editor to the open note, when it is live.
    void attachLiveEditorIfNeeded();
    // The editor as a client of the open live note.
    EditorClient& editorClient() { return m_editorClient; }

    // What the application object hands to the window showing a live note.
    void livePeersChanged(const QList<Peer>& joined, const QList<Peer>& left, bool firstReport, bool hosting);
    void liveRoleChanged(PeerRole role);
    void liveStopped();
    void remoteCursorMoved(const RemoteCursor& cursor);

    // MARK: For tests

    bool rebuildPending() const { return m_rebuildPending; }

Q_SIGNALS:
    void openIDChanged();
    void toastChanged();
    void editorFocusedChanged();
    // The editor's word counts changed.
    void wordCountsChanged();
    // The list is to take the keyboard focus: the note closed, the search ended,
    // or Down was pressed in the search field.
    void listFocusRequested();
    void dialogChanged();
    void panelChanged();
    void viewerURLChanged();
    void joinSheetShownChanged();
    void joinPendingCodeChanged();
    void qrLinkChanged();
    void windowTitleChanged();

private:
    // The session hosting the note; none when it is not shared.
    std::shared_ptr<LiveSession> hostedSession(const QString& id) const;
    bool isHosted(const QString& id) const;
    void wireEditor();
    void restoreScope(int others, bool opened);
    void scopeChanged();
    void refreshTitle();
    void scheduleToastDismiss(const QUuid& id);
    void hideToast();
    void animated(Transition kind, const std::function<void()>& change) { m_transitions.run(kind, change); }
    template <typename T> bool assign(T& field, const T& value, void (WindowModel::*changed)())
    {
        if (field == value)
            return false;
        field = value;
        Q_EMIT(this->*changed)();
        return true;
    }

    // A library note, else a guest note.
    const NoteMeta* findNote(const QString& id) const;

    // Takes in the search's results: the list, and the open and selected
    // notes that left it.
    void finishSearchChange();

    void setOpenID(const std::optional<QString>& id);
    void openChanged(const std::optional<QString>& old);
    void pruneIfEmpty(const QString& id);
    void pruneAttachments(const QString& id);
    void setEditorFocused(bool focused);

    Application& m_app;
    const WindowSeed m_seed;
    std::unique_ptr<WindowEditor> m_editor;
    WindowHost* m_host = nullptr;
    NoteSearch m_search;

    TransitionScope m_transitions;
    NoteList m_list {m_app, m_search};
    NoteSelection m_selection {m_app, m_list, m_transitions};
    NoteExporter m_exporter {*this, m_transitions};
    NoteImporter m_importer {*this};
    FolderNames m_folderNames {m_app};
    NoteCommands m_commands {m_app, *this, m_list, m_selection};
    std::optional<QString> m_openID;
    // What the open note's text holds unsaved, after the note went, to the store as a note of its own.
    std::optional<NoteMeta> keepUnsavedText(const QString& id);
    std::optional<Toast> m_toast;
    bool m_editorFocused = false;
    std::optional<DialogRequest> m_dialog;
    std::optional<NotePanel> m_panel;
    std::optional<QUrl> m_viewerURL;
    bool m_joinSheetShown = false;
    std::optional<QString> m_joinPendingCode;
    std::optional<QString> m_qrLink;

    Scheduler::Handle m_toastTimer;
    bool m_pendingFocus = false;
    // Return was typed in the search field before its results were in.
    bool m_openWhenFound = false;
    bool m_rebuildPending = false;
    QString m_shownTitle;
    LiveCarets m_carets {*this};
    EditorClient m_editorClient {*this, m_carets};
};

} // namespace velto
