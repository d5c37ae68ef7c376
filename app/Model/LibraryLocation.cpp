/*
 * Keeps the note index and the windows in step with the library folder, makes backups, and moves
 * the library between the local and the cloud folder. Slow work on the store and folders runs on
 * the pool; its result is posted to the scheduler with a token of m_lifetime, and only that posted
 * step changes the state here. A sync goes from syncLibrary through apply to takeChanges, while a
 * merge made by a save joins at takeChanges through tookIn. A move stops the watcher, switches the
 * store and starts watching again, whether or not the move worked.
 */
#include "app/Model/LibraryLocation.h"

#include "app/Model/AppLog.h"
#include "app/Model/FileManager.h"
#include "app/Model/Format.h"
#include "app/Model/NoteImporter.h"
#include "app/Model/NoteIndex.h"
#include "app/Model/Preferences.h"
#include "app/Model/SaveFailures.h"
#include "app/Model/WindowRegistry.h"
#include "core/FolderWatcher.h"
#include "platform/FileIO.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

// The texts keep the application object's translation context, where their
// translations are.

namespace velto {

using namespace Qt::StringLiterals;

// m_lastBackup is read through backupsFolder(), which uses m_services, so m_services has to stay
// declared before it.
LibraryLocation::LibraryLocation(Services services)
    : m_services(std::move(services))
    , m_lastBackup(Store::lastBackup(backupsFolder()))
{
    // The store also works on the pool, so its callbacks use only their own copies of the
    // scheduler and the token; `this` is first used in the posted step.
    m_services.store.onFilesHeld = [this, scheduler = &m_services.scheduler, alive = m_lifetime.token()](
                                       double seconds) {
        scheduler->post(alive, [this, seconds] {
            m_services.scheduler.after(seconds, m_lifetime, [this] { m_services.store.lookAtHeldFiles(); });
        });
    };
    // The note is copied into the posted step, as the reference need not outlive the callback.
    m_services.store.onMerged
        = [this, scheduler = &m_services.scheduler, alive = m_lifetime.token()](
              const NoteMeta& note) { scheduler->post(alive, [this, note] { tookIn(note); }); };
}

LibraryLocation::~LibraryLocation() = default;

// Compares cleaned paths as text: "/a/b/c" is inside "/a/b", "/a/bc" is not, because the slash is
// added before comparing. Links are not resolved.
bool LibraryLocation::isInside(const QString& path, const QString& folder)
{
    const QString p = QDir::cleanPath(path);
    const QString f = QDir::cleanPath(folder);
    // The root already ends in its slash; adding another would give "//", which "/home" does not
    // start with.
    if (f == u"/")
        return p.startsWith(u'/');
    return p == f || p.startsWith(f + u'/');
}

// MARK: Watching and syncing

void LibraryLocation::startWatching()
{
    // Stopped before the root is asked for, so that a library without a folder is no longer
    // watched at its former place.
    if (m_watcher)
        m_watcher->stop();
    const std::optional<QString> root = m_services.store.libraryRoot();
    if (!root)
        return;
    // The watcher is ours: it never calls once this is gone.
    m_watcher = std::make_unique<FolderWatcher>(
        QStringList {*root + QStringLiteral("/Notes"), *root}, 0.4, [this] { syncLibrary(nullptr); },
        m_services.scheduler);
}

void LibraryLocation::syncLibrary(std::function<void()> then)
{
    // However many requests come during a run, they fold into one more run. It is needed because
    // the run may already be past the file that changed.
    if (m_syncing) {
        m_syncAgain = true;
        return;
    }
    m_syncing = true;
    m_services.background.start([this, store = &m_services.store, then = std::move(then),
                                    alive = m_lifetime.token()] {
        SyncResult result = store->syncFromFiles();
        // Read here, so that a library changed whole costs the window nothing but the swap.
        QList<NoteMeta> rows = result.changed.isEmpty() ? QList<NoteMeta>() : store->metas(result.changed);
        m_services.scheduler.post(
            alive, [this, result = std::move(result), rows = std::move(rows), then]() mutable {
                // Applied while m_syncing is still set: a slot of librarySynced that asks for a
                // sync then gets the follow-up run, not a second one beside this.
                apply(result, std::move(rows));
                m_syncing = false;
                // Set anew by each run, so a run that finishes its work clears what an earlier one
                // owed.
                m_syncOwed = result.unfinished;
                if (m_syncOwed) {
                    scheduleResync();
                } else {
                    // A finished run drops the waiting retry and sets the delay back, so the next
                    // trouble starts at the shortest wait again.
                    m_resyncTimer.cancel();
                    m_resyncTimer = {};
                    m_resyncDelay = 0;
                }
                if (then)
                    then();
                // The flag is cleared before the call. Should `then` have started a run already,
                // the call sets the flag again and one more run follows that one.
                if (std::exchange(m_syncAgain, false))
                    syncLibrary(nullptr);
            });
    });
}

// What the sync read is not lost when it cannot be written: its files are
// unstamped still, and are read again once there is room.
void LibraryLocation::scheduleResync()
{
    // A retry already waiting keeps its time: another unfinished sync in between neither puts it
    // off nor doubles the delay.
    if (m_resyncTimer)
        return;
    // Gives waits of 2, 4 and 8 s; the next doubling, 16, is cut to 15 and stays there.
    m_resyncDelay = m_resyncDelay == 0 ? firstResyncSeconds : std::min(m_resyncDelay * 2, lastResyncSeconds);
    m_resyncTimer = m_services.scheduler.after(m_resyncDelay, m_lifetime, [this] {
        // Emptied before the sync, so that scheduleResync finds no timer waiting if this run ends
        // unfinished too.
        m_resyncTimer = {};
        if (m_syncOwed)
            syncLibrary(nullptr);
    });
}

void LibraryLocation::writesWorkAgain()
{
    if (!m_syncOwed)
        return;
    // The waiting retry gives way to the sync started here. m_resyncDelay is kept: if the last
    // wait was 4 s and this run is left unfinished as well, the next wait is 8 s.
    m_resyncTimer.cancel();
    m_resyncTimer = {};
    syncLibrary(nullptr);
}

// An empty result skips takeChanges but still reports the files left unread and still emits
// librarySynced.
void LibraryLocation::apply(const SyncResult& result, QList<NoteMeta> rows)
{
    if (!result.isEmpty())
        takeChanges(result, std::move(rows));
    // One toast, as a second would take the first one's place at once.
    QStringList leftAlone;
    // Pairs each list of names with the function that words it; the sentences are joined in this
    // order, and a kind without names adds nothing.
    for (const auto& [names, text] : {std::pair(&result.tooLarge, &tooLargeText),
             std::pair(&result.links, &linksText), std::pair(&result.undecodable, &undecodableText)}) {
        if (!names->isEmpty()) {
            leftAlone << text(*names);
            qCWarning(lcApp) << "Note files left unread:" << *names;
        }
    }
    if (!leftAlone.isEmpty()) {
        Toast toast;
        toast.message = leftAlone.join(u' ');
        toast.icon = QStringLiteral("exclamationmark.triangle");
        // Said once: with no window open yet, the first one to open says it.
        if (RegisteredWindow* front = m_services.windows.frontWindow())
            front->showToast(toast);
        else
            m_services.windows.whenWindowOpens([toast](RegisteredWindow& model) { model.showToast(toast); });
    }
    // Comes last, so that a slot reading the index finds the sync already taken in.
    Q_EMIT librarySynced(result);
}

// A save merged another device's version into a note: the index and the
// windows take it in as they take a sync's change.
void LibraryLocation::tookIn(const NoteMeta& note)
{
    // Goes to takeChanges directly, not through apply, so librarySynced is not emitted for a
    // merge.
    SyncResult result;
    result.changed = {note.id};
    takeChanges(result, {note});
}

void LibraryLocation::takeChanges(const SyncResult& result, QList<NoteMeta> rows)
{
    // The index is left alone when there is no row to put in or take out.
    if (!rows.isEmpty() || !result.removed.isEmpty() || !result.newer.isEmpty()) {
        m_services.index.modifyNotes([&](QHash<QString, NoteMeta>& notes) {
            notes.reserve(notes.size() + rows.size());
            for (NoteMeta& row : rows) {
                // Saved here after the sync read it: the index already holds the newer row.
                const auto known = notes.constFind(row.id);
                // A row read with 10:04 does not replace one the index holds with 10:05. Equal
                // times let the read row in.
                if (known == notes.cend() || known->modified <= row.modified)
                    notes.insert(row.id, std::move(row));
            }
            // Ids in `newer` leave the index just as removed ones do. This runs after the rows
            // went in, so an id in both a row and one of these lists ends up out.
            for (const QStringList* gone : {&result.removed, &result.newer}) {
                for (const QString& id : *gone)
                    notes.remove(id);
            }
        });
    }
    // An open note takes in its new version whoever shows it, a live session
    // alone included; a note kept as a copy goes on as it was.
    QStringList takenIn;
    for (const QString& id : result.changed)
        if (!result.kept.contains(id))
            takenIn.append(id);
    // takeInStored may be unset, and it is not called with an empty list.
    if (m_services.takeInStored && !takenIn.isEmpty())
        m_services.takeInStored(takenIn);
    m_services.index.tellChangedElsewhere(result.changed);
    if (result.foldersChanged)
        m_services.index.setFolders(m_services.store.folders());
    for (RegisteredWindow* model : m_services.windows.windows())
        model->libraryChanged(result);
    // Asked after libraryChanged, because it goes by the note each window shows once it has taken
    // the change in.
    tellKeptElsewhere(result);
}

// Text typed into a note whose file went, kept as a note of its own, that
// no window goes on showing: the front window says where it is.
void LibraryLocation::tellKeptElsewhere(const SyncResult& result)
{
    for (const QString& kept : result.kept) {
        // Held in a variable so that begin and end belong to the same list.
        const QList<RegisteredWindow*> windows = m_services.windows.windows();
        if (std::any_of(windows.cbegin(), windows.cend(),
                [&](RegisteredWindow* model) { return model->openID() == kept; }))
            continue;
        RegisteredWindow* front = m_services.windows.frontWindow();
        const auto note = m_services.index.notes().constFind(kept);
        // The title comes from the index, so the note's row must be in it by now. Without a row or
        // a front window the note is passed over, and nothing is kept to be said later.
        if (!front || note == m_services.index.notes().cend())
            continue;
        Toast toast;
        toast.message = SaveFailures::typedKeptText(note->title);
        toast.icon = QStringLiteral("exclamationmark.triangle");
        front->showToast(toast);
    }
}

namespace {

// Each name is put into a translated pattern, so a language can bring its own quotation marks,
// before Format::list joins them.
QString quoted(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << QCoreApplication::translate("velto::Application", "“%1”", "a file name in quotation marks")
                      .arg(name);
    return Format::list(quoted);
}

} // namespace

QString LibraryLocation::tooLargeText(const QStringList& names)
{
    // Said as the import says it: the folder takes no larger file than the import.
    return NoteImporter::rejectionText(NoteImport::Rejection::tooLarge) + u' '
        + QCoreApplication::translate("velto::Application", "Left as it is in the library folder: %1")
              .arg(quoted(names));
}

QString LibraryLocation::linksText(const QStringList& names)
{
    return QCoreApplication::translate("velto::Application",
        "A link to a file elsewhere, so not read as a note and left as it is in the library folder: %1")
        .arg(quoted(names));
}

QString LibraryLocation::undecodableText(const QStringList& names)
{
    return QCoreApplication::translate("velto::Application",
        "Its name cannot be read as text, so not read as a note and left as it is in the library folder: %1")
        .arg(quoted(names));
}

// Replaces the notes as a whole instead of merging them, so none from the former library stays
// behind after a move. The windows are rebuilt last, from the new index.
void LibraryLocation::reloadFromStore()
{
    QHash<QString, NoteMeta> notes;
    for (const NoteMeta& row : m_services.store.allNotes())
        notes.insert(row.id, row);
    m_services.index.setNotes(notes);
    m_services.index.setFolders(m_services.store.folders());
    m_services.windows.rebuildWindows();
}

// MARK: Backups

void LibraryLocation::setLastBackup(const std::optional<QDateTime>& date)
{
    if (date == m_lastBackup)
        return;
    m_lastBackup = date;
    Q_EMIT lastBackupChanged();
}

// Derived from the default database path alone: a database at /data/x.db gives /data/Backups. The
// backups therefore stay where they are when the library moves to the cloud folder. Called on the
// pool as well, so it should go on reading nothing that changes.
QString LibraryLocation::backupsFolder() const
{
    return QFileInfo(Store::defaultPath(m_services.switches.data)).dir().filePath(QStringLiteral("Backups"));
}

void LibraryLocation::backupInBackground(bool announce)
{
    // The local day, taken before the work is queued: at 00:30 in a zone two hours ahead of UTC
    // the copy counts for the new day, though UTC is still at 22:30 the day before.
    const QDate day = m_services.now().toLocalTime().date();
    m_services.background.start([this, store = &m_services.store, day, announce, alive = m_lifetime.token()] {
        // Unasked, a start copies the library again only when it changed since today's copy.
        const bool made = store->backup(backupsFolder(), backupsKept, day, !announce);
        m_services.scheduler.post(alive, [this, made, announce] {
            // Read back from the folder whatever `made` says, so the date shown is that of a copy
            // that exists there.
            setLastBackup(Store::lastBackup(backupsFolder()));
            if (!made)
                qCWarning(lcApp, "No backup was made");
            if (announce) {
                if (made)
                    m_services.windows.showToastInFront(
                        QCoreApplication::translate("velto::Application", "Backed up"));
                else
                    m_services.windows.showToastInFront(
                        QCoreApplication::translate("velto::Application", "Could not back up notes."),
                        QStringLiteral("exclamationmark.triangle"));
            }
        });
    });
}

// The edits must be in the store before the backup is queued, as the pool may start copying at
// once. Unlike takeInStored and reveal, saveOpen is called without a check, so it has to be set.
void LibraryLocation::backupNow()
{
    m_services.saveOpen();
    backupInBackground(true);
}

QString LibraryLocation::lastBackupDescription() const
{
    if (!m_lastBackup)
        return QCoreApplication::translate("velto::Application", "Never");
    return Format::dateTime(m_lastBackup->toLocalTime(), m_services.now().toLocalTime());
}

void LibraryLocation::revealBackups()
{
    const QString folder = backupsFolder();
    // Before the first backup the folder may not exist, and there would be nothing to open.
    FileIO::makeFolders(folder);
    revealFolder(folder);
}

void LibraryLocation::revealFolder(const QString& folder)
{
    if (m_services.reveal)
        m_services.reveal(folder, false);
    else
        FileManager::openFolder(folder);
}

// Does nothing when the store has no library folder.
void LibraryLocation::revealLibrary()
{
    const std::optional<QString> root = m_services.store.libraryRoot();
    if (!root)
        return;
    showItem(*root + QStringLiteral("/Notes"));
}

void LibraryLocation::showItem(const QString& path)
{
    if (m_services.reveal)
        m_services.reveal(path, true);
    else
        FileManager::showItem(path);
}

QString LibraryLocation::showInFilesText()
{
    return QCoreApplication::translate("velto::Application", "Show in Files");
}

// MARK: The cloud library

void LibraryLocation::bumpStorageVersion()
{
    ++m_storageVersion;
    Q_EMIT storageVersionChanged();
}

// An equal state emits nothing, and storageVersion is left to the caller to move on.
void LibraryLocation::setCloudState(const CloudLibrary::State& state)
{
    if (state == m_cloudState)
        return;
    m_cloudState = state;
    Q_EMIT cloudStateChanged();
}

QString LibraryLocation::chosenCloudFolder() const
{
    return CloudLibrary::chosenFolder(m_services.preferences.settings(), m_services.switches.cloudFolder);
}

void LibraryLocation::refreshCloud()
{
    // Read before going to the pool, so the work there has its own copy and does not touch the
    // preferences.
    const QString chosen = chosenCloudFolder();
    m_services.background.start(
        [this, chosen, scheduler = &m_services.scheduler, alive = m_lifetime.token()] {
            const CloudLibrary::State state = CloudLibrary::resolve(chosen);
            scheduler->post(alive, [this, state] {
                // Remembered even when the state is unchanged, and before usingCloud is asked
                // below, which compares with the remembered folder.
                CloudLibrary::remember(m_services.preferences.settings(), state);
                m_services.preferences.writeSoon();
                // setCloudState has the same check, but without this one an unchanged answer would
                // still move storageVersion on and could start a move.
                if (state == m_cloudState)
                    return;
                setCloudState(state);
                bumpStorageVersion();
                // The user wants the cloud, its folder has just become ready and the library is
                // elsewhere: move it in now.
                if (m_services.preferences.syncWithCloud() && state.isReady() && !usingCloud())
                    setCloudSync(true);
            });
        });
}

// Goes by where the library is, not by the preference or m_cloudState, so it can be true while the
// cloud folder is still being checked or is not there.
bool LibraryLocation::usingCloud() const
{
    const std::optional<QString> cached = CloudLibrary::cachedRoot(m_services.preferences.settings());
    const std::optional<QString> root = m_services.store.libraryRoot();
    return cached && root && isInside(*root, *cached);
}

std::optional<QString> LibraryLocation::cloudProblem() const
{
    switch (m_cloudState.kind) {
    case CloudLibrary::State::Kind::signedOut:
        return QCoreApplication::translate("velto::Application",
            "The cloud folder is not there. Check that its sync app is signed in and running.");
    case CloudLibrary::State::Kind::notConfigured:
        // The folder is the user's to choose, in the row above the switch.
        if (chosenCloudFolder().isEmpty())
            return QCoreApplication::translate("velto::Application",
                "No cloud folder is chosen. Click Choose… above and pick a folder that your sync app "
                "keeps up "
                "to date.");
        return QCoreApplication::translate("velto::Application",
            "Velto can’t use the chosen cloud folder. Click Choose… above to pick another.");
    // While checking there is no answer yet, so nothing is reported as a problem.
    case CloudLibrary::State::Kind::ready:
    case CloudLibrary::State::Kind::checking:
        break;
    }
    return std::nullopt;
}

QString LibraryLocation::cloudStatus() const
{
    // Asked first, so a library already in the cloud folder reads as on even if cloudProblem has
    // something to say.
    if (usingCloud())
        return QCoreApplication::translate("velto::Application",
            "On. Notes are in the cloud folder › Velto, on this computer and on your other devices.");
    if (const std::optional<QString> problem = cloudProblem())
        return *problem;
    return QCoreApplication::translate(
        "velto::Application", "Keep notes in the cloud folder › Velto to see them on your other devices.");
}

// With home "/home/u", "/home/u/velto/Library" loses its last 8 characters, "/Library", and is
// shown as "~/velto".
QString LibraryLocation::describePath(const QString& path, const QString& home)
{
    QString shown = path;
    if (shown.endsWith(QStringLiteral("/Library")))
        shown.chop(8);
    const QString folder = QDir::cleanPath(home);
    // An empty home or "/" would match every absolute path: "/etc" would become "~/etc" or "~etc".
    // The slice keeps the slash after the home folder.
    if (!home.isEmpty() && folder != u"/" && isInside(shown, folder))
        shown = u'~' + QDir::cleanPath(shown).sliced(folder.size());
    return shown;
}

QString LibraryLocation::libraryPathDescription() const
{
    if (usingCloud())
        return QCoreApplication::translate("velto::Application", "Cloud folder › Velto");
    // A store without a library folder is described by its own path.
    return describePath(m_services.store.libraryRoot().value_or(m_services.store.path()), QDir::homePath());
}

// The preference is stored only when the library is already where it is wanted or the move has
// succeeded; a refused or failed one leaves it as it was.
void LibraryLocation::setCloudSync(bool on)
{
    // A second move would decide from the library before the first one lands.
    if (m_moving)
        return;
    if (on == usingCloud()) {
        m_services.preferences.setSyncWithCloud(on);
        return;
    }
    if (on && !cloudAvailable()) {
        const bool chosen = !chosenCloudFolder().isEmpty();
        // Signed out or still checking asks for a connection; not configured tells a folder that
        // cannot be used from none chosen. Turning the cloud off gets past this without a ready
        // folder.
        if (m_cloudState.kind != CloudLibrary::State::Kind::notConfigured)
            m_services.windows.showToastInFront(
                QCoreApplication::translate("velto::Application", "Connect your cloud folder first"));
        else
            m_services.windows.showToastInFront(chosen
                    ? QCoreApplication::translate(
                        "velto::Application", "Velto can’t use the chosen cloud folder")
                    : QCoreApplication::translate("velto::Application", "Choose a cloud folder first"));
        return;
    }
    // Unsaved edits go into the store before it switches, and the watcher stops so that the move's
    // own file changes do not set off syncs.
    m_services.saveOpen();
    if (m_watcher)
        m_watcher->stop();
    const QString target = on && m_cloudState.isReady() ? m_cloudState.folder
                                                        : Store::defaultLibraryRoot(m_services.switches.data);
    // Set before the work is queued and held until its posted step, so calls in between return at
    // the top.
    m_moving = true;
    Q_EMIT movingChanged();
    m_services.background.start([this, store = &m_services.store, target, on, alive = m_lifetime.token()] {
        bool moved = true;
        try {
            store->switchLibrary(target);
            // Notes already at the target are read in the same run, so that reloadFromStore finds
            // them in the store.
            store->syncFromFiles();
        } catch (const StoreError& error) {
            qCWarning(lcApp) << "The library could not move to" << target << ":" << error.message();
            moved = false;
        }
        m_services.scheduler.post(alive, [this, moved, on] {
            m_moving = false;
            if (moved) {
                m_services.preferences.setSyncWithCloud(on);
                reloadFromStore();
                m_services.windows.showToastInFront(on ? QCoreApplication::translate("velto::Application",
                                                        "Notes now sync with the cloud folder")
                                                       : QCoreApplication::translate("velto::Application",
                                                           "Notes are now stored on this computer only"));
            } else {
                m_services.windows.showToastInFront(QCoreApplication::translate(
                    "velto::Application", "Could not move notes. Nothing was changed."));
            }
            // Done after a failed move too: the watcher was stopped above, and startWatching asks
            // the store anew which folder to watch. movingChanged waits until all this is in
            // place.
            bumpStorageVersion();
            startWatching();
            Q_EMIT movingChanged();
        });
    });
}

} // namespace velto
