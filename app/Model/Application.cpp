#include "app/Model/Application.h"

#include "app/Model/AppLog.h"
#include "app/Model/Appearance.h"
#include "app/Model/Preferences.h"
#include "app/Model/RegisteredWindow.h"
#include "core/Markdown.h"
#include "core/Theme.h"
#include "platform/Crypto.h"
#include "platform/TextClasses.h"
#include "platform/Uuid.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QSysInfo>

#include <pwd.h>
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
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info { };
    if (::lstat(path.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

const QString fallbackName = QStringLiteral("velto-fallback.sqlite");

bool isLineBreak(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

Application::Application(
    Preferences& preferences, Scheduler& scheduler, DnsSd& dnsSd, Setup setup, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_scheduler(scheduler)
    , m_dnsSd(dnsSd)
    , m_now(std::move(setup.now))
    , m_switches(std::move(setup.switches))
    , m_windows(scheduler, [this](const WindowSeed& seed) {
        if (openWindow)
            openWindow(seed);
    })
{
    Theme::setDefaultRTL(AppLanguages::isRTL(m_preferences.launchedLanguage()));
    openStore();
    m_actions = std::make_unique<LibraryActions>(LibraryActions::Services {*m_store, m_index, m_openNotes,
        m_windows, m_now, [this](const QString& id) { return attachmentFiles(id); },
        [this](const QString& id) { Q_EMIT textSaved(id); }});
    m_library = std::make_unique<LibraryLocation>(LibraryLocation::Services {*m_store, m_preferences,
        m_scheduler, m_background, m_index, m_windows, m_now, std::move(setup.reveal), m_switches,
        [this](const QStringList& ids) { m_openNotes.takeInStored(ids); },
        [this] { m_actions->saveEverything(); }});
    m_saveFailures = std::make_unique<SaveFailures>(*m_store, m_scheduler, m_index, m_windows, *m_library);
    m_quitSequence = std::make_unique<QuitSequence>(QuitSequence::Services {*m_store, m_preferences, m_index,
        m_windows, *m_saveFailures, std::move(setup.quit), [this] { m_actions->saveEverything(); }});
    m_store->purgeDeleted(m_now().addSecs(-trashSeconds));
    QHash<QString, NoteMeta> notes;
    QList<NoteMeta> rows = m_store->indexNotes();
    notes.reserve(rows.size());
    for (NoteMeta& row : rows) {
        QString id = row.id;
        notes.emplace(std::move(id), std::move(row));
    }
    rows.clear();
    const bool previewsLeft = std::any_of(notes.cbegin(), notes.cend(),
        [](const NoteMeta& note) { return note.preview.isEmpty() && !note.title.isEmpty() && !note.pinned; });
    m_index.setNotes(notes);
    auto readPreviews = [app = QPointer<Application>(this)] {
        if (app)
            app->readLaterPreviews();
    };
    if (previewsLeft && setup.later)
        setup.later(std::move(readPreviews));
    else if (previewsLeft)
        readPreviews();
    m_index.setFolders(m_store->folders());
    if (setup.live)
        m_live = setup.live(*this);
    m_quitSequence->setLive(m_live.get());
    m_actions->setLive(m_live.get());
    installHooks();

    if (m_live) {
        m_live->startNearby();
        m_live->startLive();
    }
    // Watching before reading, so a change made while the folder is read is
    // read again. With a large library both cost the first window: the
    // watch walks every entry of the Notes folder, the sync contends for the
    // store and the processor.
    auto watchAndSync = [library = QPointer<LibraryLocation>(m_library.get())] {
        if (!library)
            return;
        library->startWatching();
        library->syncLibrary([library] {
            if (library)
                library->backupInBackground(false);
        });
    };
    if (setup.later)
        setup.later(std::move(watchAndSync));
    else
        watchAndSync();
    m_library->refreshCloud();
    observeApplication();
}

Application::~Application() = default;

// Read beside the main thread, and taken into the index in one pass: a
// search that shows text cards has them.
void Application::readLaterPreviews()
{
    m_background.start([this, store = m_store.get(), scheduler = &m_scheduler, alive = m_lifetime.token()] {
        auto stored = std::make_shared<const QHash<QString, Store::StoredPreview>>(store->previews());
        scheduler->post(alive, [this, stored] {
            bool any = false;
            for (auto it = stored->cbegin(); it != stored->cend() && !any; ++it)
                any = !it->preview.isEmpty();
            if (!any)
                return;
            m_index.modifyNotes([&](QHash<QString, NoteMeta>& notes) {
                for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
                    // A note changed since the start has its own preview already.
                    const auto note = notes.find(it.key());
                    if (note != notes.end() && note->preview.isEmpty() && note->modified == it->modified)
                        note->preview = it->preview;
                }
            });
        });
    });
}

QString Application::libraryRoot(
    bool cloud, const QSettings& settings, const std::optional<QString>& dataFolder)
{
    if (cloud) {
        if (const auto cached = CloudLibrary::cachedRoot(settings))
            return *cached;
    }
    return Store::defaultLibraryRoot(dataFolder);
}

std::optional<QString> Application::privateTempFolder()
{
    const QString own = QDir(QDir::tempPath()).filePath(u"velto-"_s + QString::number(::getuid()));
    if (isPrivateFolder(QFile::encodeName(own)))
        return own;
    return std::nullopt;
}

QString Application::fallbackPath()
{
    if (const auto own = privateTempFolder())
        return QDir(*own).filePath(fallbackName);
    // Someone else holds that name: a fresh folder of our own instead.
    QByteArray pattern = QFile::encodeName(QDir(QDir::tempPath()).filePath(u"velto-XXXXXX"_s));
    if (::mkdtemp(pattern.data()))
        return QDir(QFile::decodeName(pattern)).filePath(fallbackName);
    return {};
}

void Application::openStore()
{
    try {
        m_store = std::make_unique<Store>(Store::defaultPath(m_switches.data),
            libraryRoot(m_preferences.syncWithCloud(), m_preferences.settings(), m_switches.data));
        bringBackFallback();
        return;
    } catch (const StoreError& error) {
        m_loadError = tr("Notes could not be opened: %1").arg(error.message());
    } catch (const std::exception& error) {
        m_loadError = tr("Notes could not be opened: %1").arg(QString::fromLocal8Bit(error.what()));
    }
    *m_loadError += u"\n\n"_s
        + tr("What you write now is kept aside and comes back into your notes the next time Velto opens "
             "them.");
    qCWarning(lcApp) << "Using the fallback database:" << *m_loadError;
    const QString fallback = fallbackPath();
    if (fallback.isEmpty())
        throw StoreError(
            StoreError::Reason::folder, u"No private temporary folder for the fallback database"_s);
    // No library folder: nothing is mirrored and nothing is watched.
    m_store = std::make_unique<Store>(fallback, std::nullopt);
}

// Notes written while the library could not be opened were kept in the
// fallback database; they rejoin it here, a note already in the library
// giving way only to a newer copy. The fallback goes once all of it is in.
void Application::bringBackFallback()
{
    const std::optional<QString> own = privateTempFolder();
    const QString path = own ? QDir(*own).filePath(fallbackName) : QString();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    int brought = 0;
    try {
        Store fallback(path, std::nullopt);
        const QList<Folder> known = m_store->folders();
        for (const Folder& folder : fallback.folders()) {
            if (std::none_of(known.begin(), known.end(), [&](const Folder& f) { return f.id == folder.id; }))
                m_store->upsert(folder);
        }
        for (const NoteMeta& meta : fallback.allNotes()) {
            const std::optional<QByteArray> body = fallback.body(meta.id);
            const std::optional<NoteMeta> there = m_store->meta(meta.id);
            if (!body || (there && there->modified >= meta.modified))
                continue;
            const RichDocument doc = RichDocument::decode(*body);
            if (there) {
                m_store->save(meta.id, doc, meta.modified);
                m_store->setPinned(meta.id, meta.pinned);
                m_store->setFolder(meta.id, meta.folder);
                m_store->setDeleted(meta.id, meta.deleted);
            } else {
                m_store->insert(meta, doc);
            }
            ++brought;
        }
        if (!m_store->flush()) {
            qCWarning(lcApp) << "The fallback database is kept: the library took only part of it";
            return;
        }
    } catch (const StoreError& error) {
        qCWarning(lcApp) << "The fallback database could not be read:" << error.message();
        return;
    }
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
        m_windows.showToast(toast);
    });
}

void Application::installHooks()
{
    // Whatever changes the look (palette, grain, light or dark, which the
    // desktop may change by itself, text size, typeface) ends here, once:
    // each editor restyles the note it shows keeping its view in place and
    // repaints, then every other open note is restyled, a live session's
    // alone included. An open note restyles once for each look.
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, [this] {
        m_windows.forEachEditor([](WindowEditor& editor) { editor.applyTheme(); });
        m_openNotes.restyle();
    });
    connect(&m_preferences, &Preferences::typographyWritten, this, [this] {
        // Heard by the look's listeners once the editors have applied it.
        const Theme::HeldNotification later;
        Theme::setScale(m_preferences.textScale());
        Theme::setEditorFont(m_preferences.editorFont());
        m_windows.forEachEditor([](WindowEditor& editor) { editor.applyTypography(); });
    });
    connect(&m_preferences, &Preferences::editorOptionsWritten, this, [this] {
        m_windows.forEachEditor([this](WindowEditor& editor) { editor.applyOptions(m_preferences); });
    });
    // Every window's background follows the palette's paper; Preferences
    // holds the look's notification until this is done.
    connect(
        &m_preferences, &Preferences::themeVersionChanged, this, [] { Appearance::apply(Theme::isDark()); });
    connect(&m_preferences, &Preferences::stayAwakeWritten, this, [this] {
        if (m_live)
            m_live->updateStayAwake(m_preferences.stayAwakeWhileSharing());
    });
}

void Application::observeApplication()
{
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                m_library->refreshCloud();
        });
    }
    m_quitSequence->observeApplication();
}

void Application::setLoadError(const std::optional<QString>& error)
{
    if (error == m_loadError)
        return;
    m_loadError = error;
    Q_EMIT loadErrorChanged();
}

void Application::importFiles(const QList<QUrl>& urls)
{
    m_windows.inFrontWindow([urls](RegisteredWindow& model) { model.importFiles(urls); });
}

// MARK: Quick capture

Application::CaptureResult Application::quickCapture(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return CaptureResult::blank;
    RichDocument doc = Markdown::parse(trimmed, true);

    NoteMeta row;
    row.id = Uuid::create();
    row.title = doc.title();
    row.preview = doc.preview();
    row.created = m_now();
    if (RegisteredWindow* front = m_windows.frontWindow())
        row.folder = front->folderScope();
    row.modified = m_now();

    // A row that is not there once the store has it was never written:
    // saying "saved" would lose the note at the next launch.
    if (!m_actions->addNoteNow(row, std::move(doc))) {
        qCWarning(lcApp) << "Quick capture could not store its note" << row.id;
        return CaptureResult::failed;
    }
    m_windows.rebuildWindows();
    return CaptureResult::saved;
}

QString Application::captureFailedText()
{
    return tr("The note could not be saved. Your text is still here.");
}

// MARK: Live sharing

QString Application::myName()
{
    // The account's full name is the first field of its comment.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_gecos) {
        const QString gecos = QString::fromLocal8Bit(entry->pw_gecos).section(u',', 0, 0);
        const QString name = TextClasses::trimmed(gecos, [](char16_t c) {
            return QChar(c).isSpace() && !isLineBreak(c);
        }).toString();
        if (!name.isEmpty())
            return name;
    }
    const QString host = QSysInfo::machineHostName();
    if (!host.isEmpty())
        return host;
    return tr("Someone");
}

QString Application::myPeerID() const
{
    QSettings& settings = m_preferences.settings();
    const QString stored = settings.value(peerIDKey).toString();
    if (!stored.isEmpty())
        return stored;
    const QString made = Uuid::create();
    m_preferences.store(peerIDKey, made);
    return made;
}

std::optional<AttachmentFiles> Application::attachmentFiles(const QString& id) const
{
    if (id.startsWith(guestPrefix)) {
        const auto own = privateTempFolder();
        if (!own)
            return std::nullopt;
        const QByteArray digest = Crypto::sha256(id.sliced(guestPrefix.size()).toUtf8()).toHex();
        return AttachmentFiles(QDir(*own).filePath(u"VeltoLive/"_s + QString::fromLatin1(digest)));
    }
    if (const auto folder = m_store->attachmentsDirectory(id))
        return AttachmentFiles(*folder);
    return std::nullopt;
}

void Application::wipeGuestFiles(const QString& id) const
{
    if (!id.startsWith(guestPrefix))
        return;
    if (const auto files = attachmentFiles(id))
        QDir(files->directory()).removeRecursively();
}

} // namespace velto
