/*
 * Keeps the in-memory index in step with the library folder, makes backups, and moves the library
 * between its local place and the cloud folder. Slow store and disk work runs on the background
 * pool and posts its result back through the scheduler, where the index, the settings and the
 * windows are changed. A change in the watched folder starts a sync, whose result is merged row by
 * row; a move reloads the index whole. Flags for a running sync and a running move keep a second
 * one from being started through the same method.
 */
#include "app/Model/AppCore.h"

#include "app/Model/AppLog.h"
#include "app/Model/FileManager.h"
#include "app/Model/Format.h"
#include "app/Model/Preferences.h"
#include "core/FolderWatcher.h"
#include "platform/FileIO.h"

#include <QDir>
#include <QFileInfo>

// The library members of the application object: watching and syncing the
// library folder, backups, the cloud folder and its moves, opened files.

namespace velto {

using namespace Qt::StringLiterals;

// The comparison is on text alone: cleanPath resolves "." and ".." and drops a trailing slash, but
// symbolic links are not followed. With the folder "/a/Notes", "/a/Notes/x" is inside and
// "/a/Notes2" is not, because the slash is part of the prefix.
bool AppCore::isInside(const QString& path, const QString& folder)
{
    const QString p = QDir::cleanPath(path);
    const QString f = QDir::cleanPath(folder);
    // The root already ends in a slash; adding another would give the prefix "//", which "/a" does
    // not start with.
    if (f == u"/")
        return p.startsWith(u'/');
    return p == f || p.startsWith(f + u'/');
}

// MARK: Watching and syncing

void AppCore::startWatching()
{
    // This runs again after a library move, so the watcher of the former place has to stop first.
    if (m_watcher)
        m_watcher->stop();
    const std::optional<QString> root = m_store->libraryRoot();
    if (!root)
        return;
    m_watcher = std::make_unique<FolderWatcher>(QStringList {*root + QStringLiteral("/Notes"), *root}, 0.4,
        [self = QPointer(this)] {
            if (self)
                self->syncLibrary(nullptr);
        },
        m_scheduler);
}

void AppCore::syncLibrary(std::function<void()> then)
{
    // Requests during a run collapse into one flag: three calls while a sync runs lead to one
    // further run, not three.
    if (m_syncing) {
        m_syncAgain = true;
        return;
    }
    m_syncing = true;
    // The worker may use the bare store pointer because the pool is the last member and its
    // destructor waits for running work before the store goes. The token covers the posted half,
    // which must not run once this object is gone.
    m_background.start([this, store = m_store.get(), then = std::move(then), alive = m_lifetime.token()] {
        SyncResult result = store->syncFromFiles();
        // Read here, so that a library changed whole costs the window nothing but the swap.
        QList<NoteMeta> rows = result.changed.isEmpty() ? QList<NoteMeta>() : store->metas(result.changed);
        m_scheduler.post(alive, [this, result = std::move(result), rows = std::move(rows), then]() mutable {
            // The result is applied while m_syncing is still set, so a sync requested by a slot or
            // a window during apply is noted for later instead of starting in the middle of it.
            apply(result, std::move(rows));
            m_syncing = false;
            if (then)
                then();
            // The flag is cleared before the new run starts; left set, it would make each finished
            // run start another.
            if (std::exchange(m_syncAgain, false))
                syncLibrary(nullptr);
        });
    });
}

void AppCore::apply(const SyncResult& result, QList<NoteMeta> rows)
{
    if (!result.isEmpty()) {
        // modifyNotes notifies even when nothing changes, so a sync that touched only folders
        // stays out of it.
        if (!rows.isEmpty() || !result.removed.isEmpty() || !result.newer.isEmpty()) {
            modifyNotes([&](QHash<QString, NoteMeta>& notes) {
                notes.reserve(notes.size() + rows.size());
                for (NoteMeta& row : rows) {
                    // Saved here after the sync read it: the index already holds the newer row.
                    const auto known = notes.constFind(row.id);
                    // If the index holds a note modified at 10:05 and the sync read it at 10:04,
                    // the index row stays. On equal times the row from the sync wins.
                    if (known == notes.cend() || known->modified <= row.modified)
                        notes.insert(row.id, std::move(row));
                }
                for (const QStringList* gone : {&result.removed, &result.newer}) {
                    for (const QString& id : *gone)
                        notes.remove(id);
                }
            });
        }
        tellChangedElsewhere(result.changed);
        if (result.foldersChanged)
            setFolders(m_store->folders());
        // Windows are told last, when the index and the folders already match the sync.
        for (WindowModel* model : windows())
            model->libraryChanged(result);
    }
    if (!result.tooLarge.isEmpty()) {
        Toast toast;
        toast.message = tooLargeText(result.tooLarge);
        toast.icon = QStringLiteral("exclamationmark.triangle");
        // Said once: with no window open yet, the first one to open says it.
        if (WindowModel* front = frontWindow())
            front->showToast(toast);
        else
            m_waiting.append([toast](WindowModel& model) { model.showToast(toast); });
    }
    Q_EMIT librarySynced(result);
}

QString AppCore::tooLargeText(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << tr("“%1”", "a file name in quotation marks").arg(name);
    return tr("Too large to be a note, so left as it is in the library folder: %1").arg(quoted.join(u", "_s));
}

// The new index is built aside and swapped in at once, so no half-filled state is announced. The
// windows follow after both the notes and the folders are in place.
void AppCore::reloadFromStore()
{
    QHash<QString, NoteMeta> notes;
    for (const NoteMeta& row : m_store->allNotes())
        notes.insert(row.id, row);
    setNotes(notes);
    setFolders(m_store->folders());
    rebuildWindows();
}

// MARK: Backups

QString AppCore::backupsFolder()
{
    return QFileInfo(Store::defaultPath()).dir().filePath(QStringLiteral("Backups"));
}

void AppCore::backupInBackground(bool announce)
{
    // The day is the user's local one: 23:30 UTC on 1 March counts as 2 March in a zone one hour
    // ahead.
    const QDate day = m_now().toLocalTime().date();
    m_background.start([this, store = m_store.get(), day, announce, alive = m_lifetime.token()] {
        const bool made = store->backup(backupsFolder(), backupsKept, day);
        m_scheduler.post(alive, [this, made, announce] {
            // The date is read back from the folder even after a failure, so it reflects the
            // backups that are there.
            setLastBackup(Store::lastBackup(backupsFolder()));
            if (!made)
                qCWarning(lcApp, "No backup was made");
            if (announce) {
                if (made)
                    showToastInFront(tr("Backed up"));
                else
                    showToastInFront(tr("Could not back up notes."), QStringLiteral("exclamationmark.triangle"));
            }
        });
    });
}

void AppCore::backupNow()
{
    forEachEditor([](NoteEditor& editor) { editor.flush(); });
    backupInBackground(true);
}

QString AppCore::lastBackupDescription() const
{
    if (!m_lastBackup)
        return tr("Never");
    return Format::dateTime(m_lastBackup->toLocalTime(), m_now().toLocalTime());
}

void AppCore::revealBackups()
{
    const QString folder = backupsFolder();
    // Before the first backup the folder may not exist, and there would be nothing to open.
    FileIO::makeFolders(folder);
    revealFolder(folder);
}

void AppCore::revealFolder(const QString& folder)
{
    if (m_reveal)
        m_reveal(folder, false);
    else
        FileManager::openFolder(folder);
}

// Shows the Notes folder selected inside the library folder, where revealFolder opens the folder
// itself. Without a library folder nothing happens.
void AppCore::revealLibrary()
{
    const std::optional<QString> root = m_store->libraryRoot();
    if (!root)
        return;
    const QString notes = *root + QStringLiteral("/Notes");
    if (m_reveal)
        m_reveal(notes, true);
    else
        FileManager::showItem(notes);
}

QString AppCore::showInFilesText()
{
    return tr("Show in Files");
}

// MARK: The cloud folder

void AppCore::refreshICloud()
{
    const QString chosen = CloudLibrary::chosenFolder(m_preferences.settings());
    m_background.start([this, chosen, scheduler = &m_scheduler, alive = m_lifetime.token()] {
        const CloudLibrary::State state = CloudLibrary::resolve(chosen);
        scheduler->post(alive, [this, state] {
            // This comes before the comparison, so an unchanged answer is passed on too, and
            // before usingICloud below, which reads the same settings.
            CloudLibrary::remember(m_preferences.settings(), state);
            if (state == m_iCloudState)
                return;
            setICloudState(state);
            bumpStorageVersion();
            // The preference can be on while the library still lies elsewhere, for example when
            // the cloud folder was not ready earlier. The move is then made as soon as the state
            // changes to ready.
            if (m_preferences.syncWithICloud() && state.isReady() && !usingICloud())
                setICloudSync(true);
        });
    });
}

// Judged by where the store's library really is, not by the preference; the two can differ until a
// move succeeds.
bool AppCore::usingICloud() const
{
    const std::optional<QString> cached = CloudLibrary::cachedRoot(m_preferences.settings());
    const std::optional<QString> root = m_store->libraryRoot();
    return cached && root && isInside(*root, *cached);
}

std::optional<QString> AppCore::iCloudProblem() const
{
    switch (m_iCloudState.kind) {
    case CloudLibrary::State::Kind::signedOut:
        return tr("The cloud folder is not there. Check that its sync app is signed in and running.");
    case CloudLibrary::State::Kind::notConfigured:
        // The folder is the user's to choose, in the row above the switch.
        if (CloudLibrary::chosenFolder(m_preferences.settings()).isEmpty())
            return tr("No cloud folder is chosen. Click Choose… above and pick a folder that your sync app "
                      "keeps up "
                      "to date.");
        return tr("Velto can’t use the chosen cloud folder. Click Choose… above to pick another.");
    case CloudLibrary::State::Kind::ready:
    // While the folder is still being looked for, no problem is reported.
    case CloudLibrary::State::Kind::checking:
        break;
    }
    return std::nullopt;
}

QString AppCore::iCloudStatus() const
{
    if (usingICloud())
        return tr("On. Notes are in the cloud folder › Velto, on this computer and on your other devices.");
    if (const std::optional<QString> problem = iCloudProblem())
        return *problem;
    return tr("Keep notes in the cloud folder › Velto to see them on your other devices.");
}

// With the home "/home/me", "/home/me/data/Library" first loses the 8 characters of "/Library",
// then the 8 of the home path, and is shown as "~/data".
QString AppCore::describePath(const QString& path, const QString& home)
{
    QString shown = path;
    if (shown.endsWith(QStringLiteral("/Library")))
        shown.chop(8);
    const QString folder = QDir::cleanPath(home);
    // A home of "/" is left out: cutting its one character would turn "/srv/x" into "~srv/x".
    if (!home.isEmpty() && folder != u"/" && isInside(shown, folder))
        shown = u'~' + QDir::cleanPath(shown).sliced(folder.size());
    return shown;
}

QString AppCore::libraryPathDescription() const
{
    if (usingICloud())
        return tr("Cloud folder › Velto");
    // Without a library folder the path of the database stands in for it.
    return describePath(m_store->libraryRoot().value_or(m_store->path()), QDir::homePath());
}

void AppCore::setICloudSync(bool on)
{
    // A second move would decide from the library before the first one lands.
    if (m_moving)
        return;
    // The library is already where it should be, so the choice is recorded without a move.
    if (on == usingICloud()) {
        m_preferences.setSyncWithICloud(on);
        return;
    }
    if (on && !iCloudAvailable()) {
        const bool chosen = !CloudLibrary::chosenFolder(m_preferences.settings()).isEmpty();
        if (m_iCloudState.kind != CloudLibrary::State::Kind::notConfigured)
            showToastInFront(tr("Connect your cloud folder first"));
        else
            showToastInFront(
                chosen ? tr("Velto can’t use the chosen cloud folder") : tr("Choose a cloud folder first"));
        return;
    }
    // Open edits are handed over before the switch is queued, and the watcher stops so that files
    // written by the move do not set off a sync of their own.
    forEachEditor([](NoteEditor& editor) { editor.flush(); });
    if (m_watcher)
        m_watcher->stop();
    const QString target = on && m_iCloudState.isReady() ? m_iCloudState.folder : Store::defaultLibraryRoot();
    m_moving = true;
    Q_EMIT movingLibraryChanged();
    m_background.start([this, store = m_store.get(), target, on, alive = m_lifetime.token()] {
        bool moved = true;
        try {
            store->switchLibrary(target);
            // Takes up the notes that already lie in the target folder, before the index is
            // reloaded from the store.
            store->syncFromFiles();
        } catch (const StoreError& error) {
            qCWarning(lcApp) << "The library could not move to" << target << ":" << error.message();
            moved = false;
        }
        m_scheduler.post(alive, [this, moved, on] {
            m_moving = false;
            if (moved) {
                // The choice is stored only after the move succeeded, so a failed one leaves the
                // preference as it was.
                m_preferences.setSyncWithICloud(on);
                reloadFromStore();
                showToastInFront(
                    on ? tr("Notes now sync with the cloud folder") : tr("Notes are now stored on this computer only"));
            } else {
                showToastInFront(tr("Could not move notes. Nothing was changed."));
            }
            bumpStorageVersion();
            // Needed after a failure as well, since the watcher was stopped above. It asks the
            // store for its root and so follows whichever folder is now in force.
            startWatching();
            Q_EMIT movingLibraryChanged();
        });
    });
}

void AppCore::showToastInFront(const QString& text, const QString& icon)
{
    // With no window the message is dropped, unlike the one about files that are too large, which
    // waits for a window.
    if (WindowModel* front = frontWindow()) {
        Toast toast;
        toast.message = text;
        toast.icon = icon;
        front->showToast(toast);
    }
}

// MARK: Opened files

void AppCore::importFiles(const QList<QUrl>& urls)
{
    // The list is captured by value because the action may run after this call has returned, once
    // a window has opened.
    inFrontWindow([urls](WindowModel& model) { model.importFiles(urls); });
}

} // namespace velto
