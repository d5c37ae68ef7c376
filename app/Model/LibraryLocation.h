#pragma once

#include "app/Model/CloudLibrary.h"
#include "app/Model/RunSwitches.h"
#include "core/Store.h"
#include "platform/Lifetime.h"
#include "platform/Scheduler.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace velto {

class FolderWatcher;
class NoteIndex;
class Preferences;
class WindowRegistry;

// Where the library lives and keeping it there: watching and syncing the
// library folder, daily backups, and moving the library into the cloud
// library or back. Main thread only; its blocking work runs on the pool
// given, and its results come back through the scheduler.
class LibraryLocation final : public QObject {
    Q_OBJECT

public:
    struct Services {
        Store& store;
        Preferences& preferences;
        Scheduler& scheduler;
        QThreadPool& background;
        NoteIndex& index;
        WindowRegistry& windows;
        std::function<QDateTime()> now;
        // Shows a file or folder in the file manager: selected in its folder,
        // or the folder itself opened; the desktop's file manager when not set.
        std::function<void(const QString& path, bool select)> reveal;
        // How this run was started: its data and cloud folders.
        RunSwitches switches;
        // Notes stored or merged elsewhere: the open ones take them in.
        std::function<void(const QStringList& ids)> takeInStored;
        // Every open note writes what it holds unsaved.
        std::function<void()> saveOpen;
    };

    explicit LibraryLocation(Services services);
    ~LibraryLocation() override;

    // "Backups" beside the default database.
    QString backupsFolder() const;
    static constexpr int backupsKept = 7;
    // Whether `path` is `folder` or lies inside it, by whole path components.
    static bool isInside(const QString& path, const QString& folder);
    // `path` for display: "~" for the home folder, the local library shown
    // as the folder that holds it.
    static QString describePath(const QString& path, const QString& home);
    // The text of the buttons that show a file or folder.
    static QString showInFilesText();
    // What a window says of note files the sync left unread: for their size,
    // for being links, for names that are not UTF-8.
    static QString tooLargeText(const QStringList& names);
    static QString linksText(const QStringList& names);
    static QString undecodableText(const QStringList& names);

    // MARK: Watching and syncing

    // Watches the library folder now in force; a change there syncs.
    void startWatching();
    // The watcher now in force; none before the first start or without a library folder.
    const FolderWatcher* watcher() const { return m_watcher.get(); }
    // Syncs from the library folder in the background, one run at a time:
    // asked during a run, one more run follows and `then` is dropped.
    void syncLibrary(std::function<void()> then);
    bool isSyncing() const { return m_syncing; }
    // A sync that could not write all it read (no room on the disk, most
    // often) runs again after 2 s, then twice as long each time up to 15 s,
    // and at once when writes are known to work again.
    static constexpr double firstResyncSeconds = 2;
    static constexpr double lastResyncSeconds = 15;
    bool syncOwed() const { return m_syncOwed; }
    void writesWorkAgain();
    // Replaces the index and the folders with the store's and rebuilds every window.
    void reloadFromStore();

    // MARK: Backups

    const std::optional<QDateTime>& lastBackup() const { return m_lastBackup; }
    void setLastBackup(const std::optional<QDateTime>& date);
    void backupInBackground(bool announce);
    // Hands every editor's edits to the store, then backs up and says so.
    void backupNow();
    QString lastBackupDescription() const;
    void revealBackups();

    // MARK: Showing in the file manager

    // Opens the folder.
    void revealFolder(const QString& folder);
    // Shows the file or folder selected in the folder that holds it.
    void showItem(const QString& path);
    void revealLibrary();

    // MARK: The cloud library

    // Moves on whenever where the library can go changes.
    int storageVersion() const { return m_storageVersion; }
    void bumpStorageVersion();
    const CloudLibrary::State& cloudState() const { return m_cloudState; }
    void setCloudState(const CloudLibrary::State& state);
    // Looks at the cloud folder in the background; a changed answer replaces
    // cloudState and moves storageVersion on.
    void refreshCloud();
    bool cloudAvailable() const { return m_cloudState.isReady(); }
    // Whether the library lives in the remembered cloud library folder.
    bool usingCloud() const;
    std::optional<QString> cloudProblem() const;
    QString cloudStatus() const;
    QString libraryPathDescription() const;
    // Moves the library into the cloud folder or back, and remembers the
    // choice. Refused while a move runs.
    void setCloudSync(bool on);
    bool isMoving() const { return m_moving; }

Q_SIGNALS:
    // Every sync from the library folder once applied, empty ones too.
    void librarySynced(const velto::SyncResult& result);
    void lastBackupChanged();
    void storageVersionChanged();
    void cloudStateChanged();
    void movingChanged();

private:
    QString chosenCloudFolder() const;
    // One change of the index for the whole sync; `rows` are the changed notes' rows.
    void apply(const SyncResult& result, QList<NoteMeta> rows);
    void takeChanges(const SyncResult& result, QList<NoteMeta> rows);
    void tookIn(const NoteMeta& note);
    void scheduleResync();
    void tellKeptElsewhere(const SyncResult& result);

    Services m_services;
    std::unique_ptr<FolderWatcher> m_watcher;
    bool m_syncing = false;
    bool m_syncAgain = false;
    bool m_syncOwed = false;
    Scheduler::Handle m_resyncTimer;
    double m_resyncDelay = 0;
    bool m_moving = false;
    std::optional<QDateTime> m_lastBackup;
    int m_storageVersion = 0;
    CloudLibrary::State m_cloudState = CloudLibrary::State::checking();
    // Work finishing on the pool comes back only while this lives.
    Lifetime m_lifetime;
};

} // namespace velto
