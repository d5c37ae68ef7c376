#pragma once

#include "app/Model/CloudLibrary.h"
#include "app/Model/LibraryLocation.h"
#include "app/Model/LiveSharing.h"
#include "app/Model/NoteIndex.h"
#include "app/Model/QuitSequence.h"
#include "app/Model/RegisteredWindow.h"
#include "app/Model/RunSwitches.h"
#include "app/Model/SaveFailures.h"
#include "app/Model/WindowRegistry.h"
#include "app/Model/WindowSeed.h"
#include "core/Attachments.h"
#include "core/LiveMessages.h"
#include "core/Store.h"
#include "platform/Lifetime.h"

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
class LiveSession;
class Preferences;
class Scheduler;

class Application;

// What the application object is started with besides its services.
struct ApplicationSetup {
    // Makes the live-sharing side; none runs without it.
    std::function<std::unique_ptr<LiveSharing>(Application&)> live;
    // The wall clock, UTC.
    std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc;
    // Shows a file or folder in the file manager: selected in its folder, or
    // the folder itself opened.
    std::function<void(const QString& path, bool select)> reveal;
    // Ends the event loop; QCoreApplication::quit when not set.
    std::function<void()> quit;
    // How this run was started; none for a user's own run.
    RunSwitches switches;
};

// The one application object of the process: the note store and what is
// built around it, each part owning its state: the index of the library's
// notes and folders (index()), the registry of open note windows
// (windowRegistry()), the library's place (library()), the failed writes
// (saveFailures()), how it ends (quitSequence()) and the live-sharing side. Main thread only. Observable
// values emit their signal only when they really change; the parts' signals
// are this object's too.
class Application final : public QObject {
    Q_OBJECT

public:
    using Setup = ApplicationSetup;
    using WindowAction = WindowRegistry::WindowAction;

    // Starts the application's core: opens the store (or a private fallback
    // database when the library's cannot be opened), purges old trash, loads
    // the index and installs its hooks. Throws StoreError only when even the
    // fallback database cannot be opened.
    Application(Preferences& preferences, Scheduler& scheduler, DnsSd& dnsSd, Setup setup = {},
        QObject* parent = nullptr);
    ~Application() override;

    // Trash older than this is deleted at start.
    static constexpr qint64 trashSeconds = 2'592'000;
    static constexpr double firstRetrySeconds = SaveFailures::firstRetrySeconds;
    static constexpr double lastRetrySeconds = SaveFailures::lastRetrySeconds;

    // The library folder to open at start: the remembered cloud library when
    // asked for and still there, else "Library" beside the database.
    static QString libraryRoot(
        bool cloud, const QSettings& settings, const std::optional<QString>& dataFolder);
    // Where the database goes when the library's cannot be opened: a folder
    // of this user's own in the temporary folder.
    static QString fallbackPath();

    Preferences& preferences() const { return m_preferences; }
    Scheduler& scheduler() const { return m_scheduler; }
    DnsSd& dnsSd() const { return m_dnsSd; }
    const RunSwitches& switches() const { return m_switches; }
    Store& store() const { return *m_store; }
    // The wall clock, UTC.
    QDateTime now() const { return m_now(); }
    // Where the application object's blocking work runs; its results come
    // back through the scheduler.
    QThreadPool& background() { return m_background; }

    NoteIndex& index() { return m_index; }
    const NoteIndex& index() const { return m_index; }
    WindowRegistry& windowRegistry() { return m_windows; }
    const WindowRegistry& windowRegistry() const { return m_windows; }
    LibraryLocation& library() { return *m_library; }
    const LibraryLocation& library() const { return *m_library; }
    SaveFailures& saveFailures() { return *m_saveFailures; }
    const SaveFailures& saveFailures() const { return *m_saveFailures; }
    QuitSequence& quitSequence() { return *m_quitSequence; }

    // MARK: Observable state

    const QHash<QString, NoteMeta>& notes() const { return m_index.notes(); }
    int keptCount() const { return m_index.keptCount(); }
    void setNotes(const QHash<QString, NoteMeta>& notes) { m_index.setNotes(notes); }
    void modifyNotes(const std::function<void(QHash<QString, NoteMeta>&)>& change)
    {
        m_index.modifyNotes(change);
    }
    const QList<Folder>& folders() const { return m_index.folders(); }
    void setFolders(const QList<Folder>& folders) { m_index.setFolders(folders); }
    int previewEpoch() const { return m_index.previewEpoch(); }
    void bumpPreviewEpoch() { m_index.bumpPreviewEpoch(); }
    void tellChangedElsewhere(const QStringList& ids) { m_index.tellChangedElsewhere(ids); }
    // The text of a failed store open, until a window has shown it.
    const std::optional<QString>& loadError() const { return m_loadError; }
    void setLoadError(const std::optional<QString>& error);
    int sortVersion() const { return m_index.sortVersion(); }
    void bumpSortVersion() { m_index.bumpSortVersion(); }
    const std::optional<QDateTime>& lastBackup() const { return m_library->lastBackup(); }
    void setLastBackup(const std::optional<QDateTime>& date) { m_library->setLastBackup(date); }
    int storageVersion() const { return m_library->storageVersion(); }
    void bumpStorageVersion() { m_library->bumpStorageVersion(); }
    const CloudLibrary::State& cloudState() const { return m_library->cloudState(); }
    void setCloudState(const CloudLibrary::State& state) { m_library->setCloudState(state); }

    // MARK: Window registry

    QList<RegisteredWindow*> windows() const { return m_windows.windows(); }
    void registerModel(RegisteredWindow& model) { m_windows.registerModel(model); }
    void unregisterModel(RegisteredWindow& model) { m_windows.unregisterModel(model); }
    void setLastActive(RegisteredWindow* model) { m_windows.setLastActive(model); }
    RegisteredWindow* frontWindow() const { return m_windows.frontWindow(); }
    // Opens a note window for the seed once a window has installed openWindow.
    void openNewWindow(const WindowSeed& seed) { m_windows.openNewWindow(seed); }
    void inFrontWindow(WindowAction action) { m_windows.inFrontWindow(std::move(action)); }
    void open(const QString& id) { m_windows.open(id); }
    void revealApp() { m_windows.revealApp(); }
    void rebuildWindows() { m_windows.rebuildWindows(); }
    bool wasOpened(const QUuid& seedID) const { return m_windows.wasOpened(seedID); }

    // The group's open-window action, installed by each note window when shown.
    std::function<void(const WindowSeed&)> openWindow;

    // MARK: Flush and quit

    // Hands every window's unsaved edits to the store and waits until the store
    // has run every write queued so far; false when any write since the last
    // flush did not happen (storeFailed has said which).
    bool flush() { return m_quitSequence->flush(); }
    void relaunchForLanguage() { m_quitSequence->relaunchForLanguage(); }
    using Leaving = QuitSequence::Leaving;
    static constexpr QLatin1StringView reopenNoteKey = QuitSequence::reopenNoteKey;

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
    QList<NoteMeta> recentNotes() const { return m_index.recentNotes(); }

    // MARK: Library location, sync and backups

    void startWatching() { m_library->startWatching(); }
    const FolderWatcher* watcher() const { return m_library->watcher(); }
    void syncLibrary(std::function<void()> then) { m_library->syncLibrary(std::move(then)); }
    bool isSyncing() const { return m_library->isSyncing(); }
    void reloadFromStore() { m_library->reloadFromStore(); }

    QString backupsFolder() const { return m_library->backupsFolder(); }
    static constexpr int backupsKept = LibraryLocation::backupsKept;
    void backupInBackground(bool announce) { m_library->backupInBackground(announce); }
    void backupNow() { m_library->backupNow(); }
    QString lastBackupDescription() const { return m_library->lastBackupDescription(); }
    void revealBackups() { m_library->revealBackups(); }
    void revealFolder(const QString& folder) { m_library->revealFolder(folder); }
    void revealLibrary() { m_library->revealLibrary(); }
    static QString showInFilesText() { return LibraryLocation::showInFilesText(); }

    void refreshCloud() { m_library->refreshCloud(); }
    bool cloudAvailable() const { return m_library->cloudAvailable(); }
    bool usingCloud() const { return m_library->usingCloud(); }
    std::optional<QString> cloudProblem() const { return m_library->cloudProblem(); }
    QString cloudStatus() const { return m_library->cloudStatus(); }
    QString libraryPathDescription() const { return m_library->libraryPathDescription(); }
    static QString describePath(const QString& path, const QString& home)
    {
        return LibraryLocation::describePath(path, home);
    }
    void setCloudSync(bool on) { m_library->setCloudSync(on); }
    bool isMovingLibrary() const { return m_library->isMoving(); }

    // Imports the files in the front window.
    void importFiles(const QList<QUrl>& urls);
    static bool isInside(const QString& path, const QString& folder)
    {
        return LibraryLocation::isInside(path, folder);
    }

    // MARK: Saving

    // The one way a note's text is saved, from an editor or a live session:
    // the index entry takes its title, preview and date, the store the text
    // (with `base`, the version an editor showed, so a version another
    // program wrote meanwhile is kept), and every window hears of it. Not for
    // a note outside the index or in the trash.
    void saveText(
        const QString& id, const RichDocument& doc, std::optional<RichDocument> base = std::nullopt);
    const QSet<QString>& unsavedIDs() const { return m_saveFailures->unsavedIDs(); }
    void requestQuit(std::function<void()> quit = {}) { m_quitSequence->requestQuit(std::move(quit)); }
    static DialogRequest quitQuestion(std::function<void()> quit)
    {
        return QuitSequence::quitQuestion(std::move(quit));
    }
    static QString failureText(const StoreFailure& failure, bool inLibrary)
    {
        return SaveFailures::failureText(failure, inLibrary);
    }
    static QString conflictText(const QString& title) { return SaveFailures::conflictText(title); }
    static QString tooLargeText(const QStringList& names) { return LibraryLocation::tooLargeText(names); }

    // MARK: Live sharing

    // Hosted sessions by note id, and online guest notes' sessions by their
    // key; the live side keeps them.
    const QHash<QString, std::shared_ptr<LiveSession>>& hosts() const;
    const QHash<QString, std::shared_ptr<LiveSession>>& guestSessions() const;
    const QSet<QString>& sharedIDs() const { return m_index.sharedIDs(); }
    void setSharedIDs(const QSet<QString>& ids) { m_index.setSharedIDs(ids); }
    const QHash<QString, QList<Peer>>& peerLists() const { return m_index.peerLists(); }
    void setPeerLists(const QHash<QString, QList<Peer>>& lists) { m_index.setPeerLists(lists); }
    const QHash<QString, NoteMeta>& guestNotes() const { return m_index.guestNotes(); }
    void setGuestNotes(const QHash<QString, NoteMeta>& notes) { m_index.setGuestNotes(notes); }
    const QHash<QString, PeerRole>& guestRoles() const { return m_index.guestRoles(); }
    void setGuestRoles(const QHash<QString, PeerRole>& roles) { m_index.setGuestRoles(roles); }
    // The live-sharing side; none when the application runs without it.
    LiveSharing* liveSharing() const { return m_live.get(); }

    static constexpr QLatin1StringView guestPrefix {"live:"};
    static constexpr QLatin1StringView peerIDKey {"livePeerID"};
    // This user's display name: the account's full name, else the computer's name.
    static QString myName();
    // This installation's peer id, made once and kept in the settings.
    QString myPeerID() const;
    bool isLive(const QString& id) const { return m_index.isLive(id); }
    int liveCount(const QString& id) const { return m_index.liveCount(id); }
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

    // MARK: For tests

    void applicationLeaving(Leaving how) { m_quitSequence->leave(how); }

Q_SIGNALS:
    // QuitSequence::terminating, directly: after the windows are hidden and
    // before the edits are saved.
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
    void cloudStateChanged();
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
    // After saveText, once the windows heard of it.
    void textSaved(const QString& id);

private:
    void openStore();
    void bringBackFallback();
    void installHooks();
    // The parts' signals, as this object's.
    void forwardSignals();
    void observeApplication();

    Preferences& m_preferences;
    Scheduler& m_scheduler;
    DnsSd& m_dnsSd;
    std::function<QDateTime()> m_now;
    const RunSwitches m_switches;

    std::unique_ptr<Store> m_store;
    std::optional<QString> m_loadError;
    NoteIndex m_index;
    WindowRegistry m_windows;
    // Made once the store is open.
    std::unique_ptr<LibraryLocation> m_library;
    std::unique_ptr<SaveFailures> m_saveFailures;
    std::unique_ptr<QuitSequence> m_quitSequence;
    // After the parts it reads, so that it goes first.
    std::unique_ptr<LiveSharing> m_live;
    // Work finishing on other threads comes back only while this lives.
    Lifetime m_lifetime;
    // Last, so that going waits for what runs there before anything else goes.
    QThreadPool m_background;
};

} // namespace velto
