/*
 * Holds the application's shared state: the store, the notes and folders read from it, and the
 * values whose changes it signals. Construction opens the library, or a fallback database when
 * that fails, then loads the notes, installs the hooks and starts live sharing before the first
 * sync. An edit enters through saveText(), which updates the map, signals, hands the text to the
 * store and then tells the windows. Store callbacks come back through the scheduler. The setters
 * signal only on a real change, while modifyNotes() and the bump methods signal at every call.
 */
#include "app/Model/AppCore.h"

#include "app/Model/AppLog.h"
#include "app/Model/Appearance.h"
#include "app/Model/Preferences.h"
#include "app/Model/WindowModel.h"
#include "core/FolderWatcher.h"
#include "core/LiveClient.h"
#include "core/Theme.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace velto {

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcApp, "velto.app", QtInfoMsg)

namespace {

// A folder only this user can enter: made 0700, or already ours, a real
// folder and closed to others.
bool isPrivateFolder(const QByteArray& path)
{
    // EEXIST is no failure yet: the checks below decide whether the folder found there will do.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // lstat() looks at the name itself, so a symbolic link is refused even when it leads to a
    // private folder.
    if (::lstat(path.constData(), &info) != 0)
        return false;
    // The mask keeps the group and other bits: 0700 & 077 is 0 and passes, 0750 & 077 is 050 and
    // is refused.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

const QString fallbackName = QStringLiteral("velto-fallback.sqlite");

} // namespace

AppCore::AppCore(Preferences& preferences, Scheduler& scheduler, DnsSd& dnsSd, Setup setup, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_scheduler(scheduler)
    , m_dnsSd(dnsSd)
    , m_now(std::move(setup.now))
    , m_reveal(std::move(setup.reveal))
    , m_quit(setup.quit ? std::move(setup.quit) : std::function<void()>(&QCoreApplication::quit))
    , m_hub(scheduler)
{
    Theme::setDefaultRTL(AppLanguages::isRTL(m_preferences.launchedLanguage()));
    openStore();
    reportStoreFailures();
    tellRebuiltIndex();
    m_lastBackup = Store::lastBackup(backupsFolder());
    // Purged before the load below, so that notes past their time in the trash do not enter
    // m_notes.
    m_store->purgeDeleted(m_now().addSecs(-trashSeconds));
    const QList<NoteMeta> rows = m_store->allNotes();
    m_notes.reserve(rows.size());
    for (const NoteMeta& row : rows)
        m_notes.insert(row.id, row);
    m_folders = m_store->folders();
    if (setup.live)
        m_live = setup.live(*this);
    installHooks();

    startWatching();
    if (m_live) {
        m_live->startNearby();
        m_live->startLive();
    }
    // The first backup waits for the sync to finish; the guarded pointer covers a sync that ends
    // after this object is gone.
    syncLibrary([self = QPointer(this)] {
        if (self)
            self->backupInBackground(false);
    });
    refreshICloud();
    observeApplication();
}

AppCore::~AppCore() = default;

QString AppCore::libraryRoot(bool iCloud, const QSettings& settings)
{
    if (iCloud) {
        // Without a cached iCloud folder the default root is used, even though iCloud is wanted.
        if (const auto cached = CloudLibrary::cachedRoot(settings))
            return *cached;
    }
    return Store::defaultLibraryRoot();
}

std::optional<QString> AppCore::privateTempFolder()
{
    // User id 1000 gives velto-1000, the same name at each run, so a later run can find the
    // fallback again.
    const QString own = QDir(QDir::tempPath()).filePath(u"velto-"_s + QString::number(::getuid()));
    if (isPrivateFolder(QFile::encodeName(own)))
        return own;
    return std::nullopt;
}

QString AppCore::fallbackPath()
{
    if (const auto own = privateTempFolder())
        return QDir(*own).filePath(fallbackName);
    // Someone else holds that name: a fresh folder of our own instead.
    QByteArray pattern = QFile::encodeName(QDir(QDir::tempPath()).filePath(u"velto-XXXXXX"_s));
    // mkdtemp() writes the chosen name over the six X characters in place, so the pattern is
    // decoded only afterwards.
    if (::mkdtemp(pattern.data()))
        return QDir(QFile::decodeName(pattern)).filePath(fallbackName);
    return {};
}

void AppCore::openStore()
{
    try {
        m_store = std::make_unique<Store>(
            Store::defaultPath(), libraryRoot(m_preferences.syncWithICloud(), m_preferences.settings()));
        bringBackFallback();
        return;
    } catch (const StoreError& error) {
        m_loadError = tr("Notes could not be opened: %1").arg(error.message());
    } catch (const std::exception& error) {
        m_loadError = tr("Notes could not be opened: %1").arg(QString::fromLocal8Bit(error.what()));
    }
    *m_loadError += u"\n\n"_s
        + tr("What you write now is kept aside and comes back into your notes the next time Velto opens them.");
    qCWarning(lcApp) << "Using the fallback database:" << *m_loadError;
    const QString fallback = fallbackPath();
    // With nowhere private to keep notes the exception leaves the constructor, and no AppCore
    // comes to be.
    if (fallback.isEmpty())
        throw StoreError(StoreError::Reason::folder, u"No private temporary folder for the fallback database"_s);
    // No library folder: nothing is mirrored and nothing is watched.
    m_store = std::make_unique<Store>(fallback, std::nullopt);
}

// Notes written while the library could not be opened were kept in the
// fallback database; they rejoin it here, a note already in the library
// giving way only to a newer copy. The fallback goes once all of it is in.
void AppCore::bringBackFallback()
{
    const std::optional<QString> own = privateTempFolder();
    const QString path = own ? QDir(*own).filePath(fallbackName) : QString();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    int brought = 0;
    try {
        Store fallback(path, std::nullopt);
        const QList<Folder> known = m_store->folders();
        // Folders go in before the notes that refer to them; one whose id the library already has
        // is left as the library has it.
        for (const Folder& folder : fallback.folders()) {
            if (std::none_of(known.begin(), known.end(), [&](const Folder& f) { return f.id == folder.id; }))
                m_store->upsert(folder);
        }
        for (const NoteMeta& meta : fallback.allNotes()) {
            const std::optional<QByteArray> body = fallback.body(meta.id);
            const std::optional<NoteMeta> there = m_store->meta(meta.id);
            // A library copy changed at 10:05 stays when the fallback's is from 10:00 or 10:05,
            // and gives way to one from 10:06.
            if (!body || (there && there->modified >= meta.modified))
                continue;
            const RichDocument doc = RichDocument::decode(*body);
            if (there) {
                // save() is given only the text and its time, so pin, folder and deletion are
                // carried over separately.
                m_store->save(meta.id, doc, meta.modified);
                m_store->setPinned(meta.id, meta.pinned);
                m_store->setFolder(meta.id, meta.folder);
                m_store->setDeleted(meta.id, meta.deleted);
            } else {
                m_store->insert(meta, doc);
            }
            ++brought;
        }
        // Until the library has taken everything the fallback may be the only copy, so a failed
        // flush keeps the file for the next opening.
        if (!m_store->flush()) {
            qCWarning(lcApp) << "The fallback database is kept: the library took only part of it";
            return;
        }
    } catch (const StoreError& error) {
        qCWarning(lcApp) << "The fallback database could not be read:" << error.message();
        return;
    }
    // The fallback store ended with the try block, so its files are no longer in use here. SQLite
    // keeps its log and shared memory in the -wal and -shm files, which belong to the database and
    // go with it.
    for (const QString& suffix : {QString(), u"-wal"_s, u"-shm"_s})
        QFile::remove(path + suffix);
    if (brought == 0)
        return;
    qCInfo(lcApp) << "Brought back" << brought << "notes from the fallback database";
    // Posted, so that the first window is there to show it.
    m_scheduler.post(m_lifetime, [this, brought] {
        Toast toast;
        toast.message
            = tr("%Ln note(s) written while your notes could not be opened are back", nullptr, brought);
        toast.icon = u"checkmark"_s;
        for (WindowModel* model : windows())
            model->showToast(toast);
    });
}

void AppCore::reportStoreFailures()
{
    // The callback itself uses only the captured scheduler and token; the object is touched in the
    // posted work, which is tied to its lifetime.
    m_store->onFailure = [this, scheduler = &m_scheduler, alive = m_lifetime.token()](const StoreFailure& failure) {
        scheduler->post(alive, [this, failure] {
            qCWarning(lcApp) << "A store write did not happen:" << failure.path << failure.message;
            tellStoreFailure(failure);
            Q_EMIT storeFailed(failure);
        });
    };
    m_store->onConflict
        = [this, scheduler = &m_scheduler, alive = m_lifetime.token()](
              const KeptConflict& kept) { scheduler->post(alive, [this, kept] { tellConflict(kept); }); };
    m_store->onUnsavedChange = [this, scheduler = &m_scheduler, alive = m_lifetime.token()](const QSet<QString>& ids) {
        scheduler->post(alive, [this, ids] { setUnsavedIDs(ids); });
    };
}

void AppCore::installHooks()
{
    // The preferences are not owned here and may outlive this object, so each hook checks that it
    // still exists.
    const QPointer<AppCore> self(this);
    m_preferences.onTypographyChange = [self] {
        if (!self)
            return;
        // The theme's values change first, because the editors are then told to apply them.
        Theme::setScale(self->m_preferences.textScale());
        Theme::setEditorFont(self->m_preferences.editorFont());
        self->forEachEditor([](NoteEditor& editor) { editor.applyTypography(); });
    };
    m_preferences.onEditorOptionsChange = [self] {
        if (self)
            self->forEachEditor([](NoteEditor& editor) { editor.applyOptions(); });
    };
    m_preferences.onThemeChange = [self] {
        if (!self)
            return;
        self->forEachEditor([](NoteEditor& editor) { editor.applyTheme(); });
        // Every window's background follows the palette's paper.
        Appearance::apply(Theme::isDark());
    };
    m_preferences.onStayAwakeChange = [self] {
        if (self && self->m_live)
            self->m_live->updateStayAwake(self->m_preferences.stayAwakeWhileSharing());
    };
}

void AppCore::forEachEditor(const std::function<void(NoteEditor&)>& action) const
{
    for (WindowModel* model : windows())
        action(model->editor());
}

void AppCore::saveText(const QString& id, const RichDocument& doc, std::optional<RichDocument> base)
{
    // A late save for an unknown or deleted note changes neither the map nor the store.
    const auto found = m_notes.constFind(id);
    if (found == m_notes.cend() || found->deleted)
        return;
    NoteMeta note = *found;
    note.title = doc.title();
    note.preview = doc.preview();
    // Taken once for both the map and the store, so the two agree on when the note changed.
    note.modified = m_now();
    modifyNotes([&](QHash<QString, NoteMeta>& notes) { notes.insert(id, note); });
    m_store->save(id, doc, note.modified, std::move(base));
    for (WindowModel* window : windows())
        window->noteSaved(id);
    Q_EMIT textSaved(id);
}

// MARK: Observable state

void AppCore::setNotes(const QHash<QString, NoteMeta>& notes)
{
    if (notes == m_notes)
        return;
    m_notes = notes;
    // Cleared before the signal, so that a listener asking keptCount() gets a fresh count.
    m_keptCount.reset();
    Q_EMIT notesChanged();
}

void AppCore::modifyNotes(const std::function<void(QHash<QString, NoteMeta>&)>& change)
{
    change(m_notes);
    m_keptCount.reset();
    Q_EMIT notesChanged();
}

int AppCore::keptCount() const
{
    // Counted at the first request after a change, then remembered: five notes with two deleted
    // give 3.
    if (!m_keptCount)
        m_keptCount = int(std::count_if(
            m_notes.begin(), m_notes.end(), [](const NoteMeta& note) { return !note.deleted; }));
    return *m_keptCount;
}

void AppCore::setFolders(const QList<Folder>& folders)
{
    if (folders == m_folders)
        return;
    m_folders = folders;
    Q_EMIT foldersChanged();
}

void AppCore::tellChangedElsewhere(const QStringList& ids)
{
    Q_EMIT notesChangedElsewhere(ids);
}

void AppCore::bumpPreviewEpoch()
{
    ++m_previewEpoch;
    Q_EMIT previewEpochChanged();
}

void AppCore::setLoadError(const std::optional<QString>& error)
{
    // Two absent errors compare equal, so clearing the error twice signals once.
    if (error == m_loadError)
        return;
    m_loadError = error;
    Q_EMIT loadErrorChanged();
}

void AppCore::bumpSortVersion()
{
    ++m_sortVersion;
    Q_EMIT sortVersionChanged();
}

void AppCore::setLastBackup(const std::optional<QDateTime>& date)
{
    if (date == m_lastBackup)
        return;
    m_lastBackup = date;
    Q_EMIT lastBackupChanged();
}

void AppCore::bumpStorageVersion()
{
    ++m_storageVersion;
    Q_EMIT storageVersionChanged();
}

void AppCore::setICloudState(const CloudLibrary::State& state)
{
    // The same state reported again ends here without a signal.
    if (state == m_iCloudState)
        return;
    m_iCloudState = state;
    Q_EMIT iCloudStateChanged();
}

} // namespace velto
