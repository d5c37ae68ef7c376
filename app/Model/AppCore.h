#pragma once

#include "app/Model/CloudLibrary.h"
#include "app/Model/LiveSharing.h"
#include "app/Model/WindowModel.h"
#include "app/Model/WindowSeed.h"
#include "core/Attachments.h"
#include "core/LiveHub.h"
#include "core/LiveMessages.h"
#include "core/Store.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace velto {

class DnsSd;
class FolderWatcher;
class LiveClient;
class LiveSession;
class Preferences;
class Scheduler;

class AppCore;

// What the application object is started with besides its services.
struct AppCoreSetup {
    // Makes the live-sharing side; none runs without it.
    std::function<std::unique_ptr<LiveSharing>(AppCore&)> live;
    // The wall clock, UTC.
    std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc;
    // Shows a file or folder in the file manager: selected in its folder, or
    // the folder itself opened.
    std::function<void(const QString& path, bool select)> reveal;
    // Ends the event loop; QCoreApplication::quit when not set.
    std::function<void()> quit;
};

// The one application object of the process: the note store, the index of
// the library's notes and folders, the registry of open note windows and the
// library's place. Main thread only. Observable values emit their signal only
// when they really change.
class AppCore final : public QObject {
    Q_OBJECT

public:
    using Setup = AppCoreSetup;
    using WindowAction = std::function<void(WindowModel&)>;

    // Starts the application's core: opens the store (or a private fallback
    // database when the library's cannot be opened), purges old trash, loads
    // the index and installs its hooks. Throws StoreError only when even the
    // fallback database cannot be opened.
    AppCore(Preferences& preferences, Scheduler& scheduler, DnsSd& dnsSd, Setup setup = {},
        QObject* parent = nullptr);
    ~AppCore() override;

    // Trash older than this is deleted at start.
    static constexpr qint64 trashSeconds = 2'592'000;
    // Unsaved notes are written again after 2 s, then twice as long each time, at most every minute.
    static constexpr double firstRetrySeconds = 2;
    static constexpr double lastRetrySeconds = 60;

    // The library folder to open at start: the remembered cloud library when
    // asked for and still there, else "Library" beside the database.
    static QString libraryRoot(bool iCloud, const QSettings& settings);
    // Where the database goes when the library's cannot be opened: a folder
    // of this user's own in the temporary folder.
    static QString fallbackPath();

    Preferences& preferences() const { return m_preferences; }
    Scheduler& scheduler() const { return m_scheduler; }
    DnsSd& dnsSd() const { return m_dnsSd; }
    Store& store() const { return *m_store; }
    // The wall clock, UTC.
    QDateTime now() const { return m_now(); }
    LiveHub& hub() { return m_hub; }
    // Where the application object's blocking work runs; its results come
    // back through the scheduler.
    QThreadPool& background() { return m_background; }

    // MARK: Observable state

    const QHash<QString, NoteMeta>& notes() const { return m_notes; }
    // How many notes are not in the trash; counted once per change of the index.
    int keptCount() const;
    void setNotes(const QHash<QString, NoteMeta>& notes);
    // Changes the index in place; always notifies.
    void modifyNotes(const std::function<void(QHash<QString, NoteMeta>&)>& change);
    const QList<Folder>& folders() const { return m_folders; }
    void setFolders(const QList<Folder>& folders);
    int previewEpoch() const { return m_previewEpoch; }
    void bumpPreviewEpoch();
    // Has the notes' thumbnails drawn again.
    void tellChangedElsewhere(const QStringList& ids);
    // The text of a failed store open, until a window has shown it.
    const std::optional<QString>& loadError() const { return m_loadError; }
    void setLoadError(const std::optional<QString>& error);
    int sortVersion() const { return m_sortVersion; }
    void bumpSortVersion();
    const std::optional<QDateTime>& lastBackup() const { return m_lastBackup; }
    void setLastBackup(const std::optional<QDateTime>& date);
    int storageVersion() const { return m_storageVersion; }
    void bumpStorageVersion();
    const CloudLibrary::State& iCloudState() const { return m_iCloudState; }
    void setICloudState(const CloudLibrary::State& state);

    // MARK: Window registry

    // The live window models, in registration order.
    QList<WindowModel*> windows() const;
    // Joins the registry and, on the next turn, hands the window every action
    // waiting for one.
    void registerModel(WindowModel& model);
    void unregisterModel(WindowModel& model);
    // Set by a window becoming active.
    void setLastActive(WindowModel* model);
    // The active window's model, else the last active one while visible, else the newest.
    WindowModel* frontWindow() const;
    // Opens a note window for the seed once a window has installed openWindow.
    void openNewWindow(const WindowSeed& seed);
    // Runs the action in the front window, or in the window this opens.
    void inFrontWindow(WindowAction action);
    // Shows the note in the front window.
    void open(const QString& id);
    // Brings the application and its front window forward.
    void revealApp();
    // Rebuilds every window's lists.
    void rebuildWindows();
    bool wasOpened(const QUuid& seedID) const { return m_opened.contains(seedID); }

    // The group's open-window action, installed by each note window when shown.
    std::function<void(const WindowSeed&)> openWindow;

    // MARK: Flush and quit

    // Hands every window's unsaved edits to the store and waits until the store
    // has run every write queued so far; false when any write since the last
    // flush did not happen (storeFailed has said which).
    bool flush();
    // Flushes, remembers the open library note and starts again in the chosen language.
    void relaunchForLanguage();

    enum class Leaving { resignActive, terminate };
    // The application stopped being active (flush), or is quitting (hide every
    // window, flush, take live sharing down). Quitting runs once.
    void applicationLeaving(Leaving how);
    // The settings key of the note a relaunch reopens.
    static constexpr QLatin1StringView reopenNoteKey {"reopenNote"};

    // MARK: Quick capture

    enum class CaptureResult {
        saved,
        // Nothing but white space: nothing happens.
        blank,
        // The note could not be stored; the text should stay where it was typed.
        failed,
    };
    // Makes a library note of the text, in the front window's folder.
    CaptureResult quickCapture(const QString& text);
    // What the capture panel says when the note could not be stored.
    static QString captureFailedText();
    // The five newest library notes with a title, not in the trash.
    QList<NoteMeta> recentNotes() const;

    // MARK: Library location, sync and backups

    // Watches the library folder now in force; a change there syncs.
    void startWatching();
    // The watcher now in force; none before the first start or without a library folder.
    const FolderWatcher* watcher() const { return m_watcher.get(); }
    // Syncs from the library folder in the background, one run at a time:
    // asked during a run, one more run follows and `then` is dropped.
    void syncLibrary(std::function<void()> then);
    bool isSyncing() const { return m_syncing; }
    // Replaces the index and the folders with the store's and rebuilds every window.
    void reloadFromStore();

    // "Backups" beside the default database.
    static QString backupsFolder();
    static constexpr int backupsKept = 7;
    void backupInBackground(bool announce);
    // Hands every editor's edits to the store, then backs up and says so.
    void backupNow();
    QString lastBackupDescription() const;
    void revealBackups();
    // Opens the folder in the file manager.
    void revealFolder(const QString& folder);
    void revealLibrary();
    // The text of the buttons that call the two above.
    static QString showInFilesText();

    // Looks at the cloud folder in the background; a changed answer replaces
    // iCloudState and moves storageVersion on.
    void refreshICloud();
    bool iCloudAvailable() const { return m_iCloudState.isReady(); }
    // Whether the library lives in the remembered cloud library folder.
    bool usingICloud() const;
    std::optional<QString> iCloudProblem() const;
    QString iCloudStatus() const;
    QString libraryPathDescription() const;
    // `path` for display: "~" for the home folder, the local library shown
    // as the folder that holds it.
    static QString describePath(const QString& path, const QString& home);
    // Moves the library into the cloud folder or back, and remembers the
    // choice. Refused while a move runs.
    void setICloudSync(bool on);
    bool isMovingLibrary() const { return m_moving; }

    // Imports the files in the front window.
    void importFiles(const QList<QUrl>& urls);
    // Whether `path` is `folder` or lies inside it, by whole path components.
    static bool isInside(const QString& path, const QString& folder);

    // MARK: Saving

    // Library notes whose last save did not reach the database and the
    // library folder; the next save of each tries again.
    const QSet<QString>& unsavedIDs() const { return m_unsavedIDs; }
    // The Quit command: hands every editor's edits to the store and quits,
    // or, while notes stay unsaved, asks first in the front window.
    // `quit` ends the application once that is decided; the one given at
    // construction when empty.
    void requestQuit(std::function<void()> quit = {});
    // The question it asks; confirming runs `quit`.
    static DialogRequest quitQuestion(std::function<void()> quit);
    // A failed write in plain words; `inLibrary` when it was in the library folder.
    static QString failureText(const StoreFailure& failure, bool inLibrary);
    // What a window says when another program's version of a note became a note of its own.
    static QString conflictText(const QString& title);
    // What a window says of note files the sync left unread for their size.
    static QString tooLargeText(const QStringList& names);

    // MARK: Live sharing

    // Hosted sessions by note id, and online guest notes' sessions by their key.
    QHash<QString, std::shared_ptr<LiveSession>>& hosts() { return m_hosts; }
    const QHash<QString, std::shared_ptr<LiveSession>>& hosts() const { return m_hosts; }
    QHash<QString, std::shared_ptr<LiveSession>>& guestSessions() { return m_guestSessions; }
    const QSet<QString>& sharedIDs() const { return m_sharedIDs; }
    void setSharedIDs(const QSet<QString>& ids);
    // Participants of each live note, by note key.
    const QHash<QString, QList<Peer>>& peerLists() const { return m_peerLists; }
    void setPeerLists(const QHash<QString, QList<Peer>>& lists);
    // Cards of the online guest notes, by their "live:" key.
    const QHash<QString, NoteMeta>& guestNotes() const { return m_guestNotes; }
    void setGuestNotes(const QHash<QString, NoteMeta>& notes);
    // This user's role in each guest note, by its key.
    const QHash<QString, PeerRole>& guestRoles() const { return m_guestRoles; }
    void setGuestRoles(const QHash<QString, PeerRole>& roles);
    // The live-sharing side; none when the application runs without it.
    LiveSharing* liveSharing() const { return m_live.get(); }

    static constexpr QLatin1StringView guestPrefix {"live:"};
    static constexpr QLatin1StringView peerIDKey {"livePeerID"};
    // This user's display name: the account's full name, else the computer's name.
    static QString myName();
    // This installation's peer id, made once and kept in the settings.
    QString myPeerID() const;
    // Hosted or joined.
    bool isLive(const QString& id) const;
    // The people in a live note, the user included; 0 when the note is not live.
    int liveCount(const QString& id) const;
    // The text of a live note's session.
    std::optional<RichDocument> liveDocument(const QString& id) const;
    // A note's attachment folder. A guest note's lies in a folder private to
    // this user, named by a digest of the whole invite code: the code is a
    // secret, and its first part names only the host, which several notes share.
    std::optional<AttachmentFiles> attachmentFiles(const QString& id) const;
    // Deletes a guest note's attachment folder with everything in it.
    void wipeGuestFiles(const QString& id) const;
    // Ends hosting of the note; announce says so in a toast.
    void stopSharing(const QString& id, bool announce);
    // A folder only this user can enter, in the temporary folder; none when
    // someone else holds its name.
    static std::optional<QString> privateTempFolder();

Q_SIGNALS:
    // The application is ending: emitted once, after the windows are hidden
    // and before the edits are saved, so whatever else is on screen goes too.
    void terminating();
    void notesChanged();
    // Notes whose text changed by a sync or a peer, not in this process's editors.
    void notesChangedElsewhere(const QStringList& ids);
    void foldersChanged();
    void previewEpochChanged();
    void loadErrorChanged();
    void sortVersionChanged();
    void lastBackupChanged();
    void storageVersionChanged();
    void iCloudStateChanged();
    void movingLibraryChanged();
    void sharedIDsChanged();
    void peerListsChanged();
    void guestNotesChanged();
    void guestRolesChanged();
    // Every sync from the library folder once applied, empty ones too.
    void librarySynced(const velto::SyncResult& result);
    // A store write that did not happen, on the main thread.
    void storeFailed(const velto::StoreFailure& failure);
    void unsavedIDsChanged();

private:
    void openStore();
    void reportStoreFailures();
    void bringBackFallback();
    void scheduleRetry();
    // Once per kind of failure and folder, until every note is saved again.
    void tellStoreFailure(const StoreFailure& failure);
    void setUnsavedIDs(const QSet<QString>& ids);
    // Shows the note that keeps another program's version, and says so once
    // in the window that shows the note it came from, else the front one.
    void tellConflict(const KeptConflict& kept);
    void tellRebuiltIndex();
    void installHooks();
    void observeApplication();
    void forEachEditor(const std::function<void(NoteEditor&)>& action) const;
    void pruneRefs();
    void handOverWaiting(WindowModel& model);
    // One change of the index for the whole sync; `rows` are the changed notes' rows.
    void apply(const SyncResult& result, QList<NoteMeta> rows);
    void showToastInFront(const QString& text, const QString& icon = QStringLiteral("checkmark"));

    Preferences& m_preferences;
    Scheduler& m_scheduler;
    DnsSd& m_dnsSd;
    std::function<QDateTime()> m_now;

    std::unique_ptr<Store> m_store;
    QHash<QString, NoteMeta> m_notes;
    mutable std::optional<int> m_keptCount;
    QList<Folder> m_folders;
    int m_previewEpoch = 0;
    std::optional<QString> m_loadError;
    int m_sortVersion = 0;
    std::optional<QDateTime> m_lastBackup;
    int m_storageVersion = 0;
    CloudLibrary::State m_iCloudState = CloudLibrary::State::checking();

    QList<QPointer<WindowModel>> m_refs;
    QPointer<WindowModel> m_lastActive;
    QList<WindowAction> m_waiting;
    // The waiting actions are on their way to a window just registered.
    bool m_handingOver = false;
    QSet<QUuid> m_opened;

    std::unique_ptr<FolderWatcher> m_watcher;
    bool m_syncing = false;
    bool m_syncAgain = false;
    bool m_moving = false;
    std::function<void(const QString&, bool)> m_reveal;
    std::function<void()> m_quit;
    QSet<QString> m_unsavedIDs;
    QSet<QString> m_toldFailures;
    // Tries unsaved notes again while there are any, waiting longer each time.
    Scheduler::Handle m_retryTimer;
    double m_retryDelay = 0;

    LiveHub m_hub;
    QHash<QString, std::shared_ptr<LiveSession>> m_hosts;
    QHash<QString, std::shared_ptr<LiveSession>> m_guestSessions;
    QSet<QString> m_sharedIDs;
    QHash<QString, QList<Peer>> m_peerLists;
    QHash<QString, NoteMeta> m_guestNotes;
    QHash<QString, PeerRole> m_guestRoles;
    std::unique_ptr<LiveClient> m_liveClient;
    std::unique_ptr<LiveSharing> m_live;
    bool m_terminated = false;
    // Work finishing on other threads comes back only while this lives.
    Lifetime m_lifetime;
    // Last, so that going waits for what runs there before anything else goes.
    QThreadPool m_background;
};

} // namespace velto
