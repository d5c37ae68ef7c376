#include "app/Shell/AppShell.h"

#include "app/Editor/EditorAccessible.h"
#include "app/Editor/EditorController.h"
#include "app/Editor/ObjectCell.h"
#include "app/Editor/SpellChecker.h"
#include "app/Kit/Accessible.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/Motion.h"
#include "app/Kit/WindowLocale.h"
#include "app/Model/AppLog.h"
#include "app/Model/Application.h"
#include "app/Model/Preferences.h"
#include "app/Model/WindowEditor.h"
#include "app/Model/WindowModel.h"
#include "app/Shell/FileOpenQueue.h"
#include "app/Shell/Updater.h"
#include "app/Views/Gallery/GalleryAccessible.h"
#include "app/Views/Previews/NotePreview.h"
#include "app/Views/Settings/SettingsView.h"
#include "app/Views/Tray/TrayPanel.h"
#include "app/Views/Window/DetailView.h"
#include "app/Views/Window/RootView.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

// The settings window closes on Escape and on the close-window keys, once
// nothing inside it (an open menu, a field) took the key for itself.
class SettingsWindow final : public QWidget {
public:
    SettingsWindow()
        : QWidget(nullptr, Qt::Window)
    {
        // Readers announce it as a dialog, as the desktop's preferences windows are.
        Accessible::setRole(this, QAccessible::Dialog);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const QKeyCombination keys = event->keyCombination();
        const bool escape = keys == QKeyCombination(Qt::Key_Escape);
        const bool closeKeys = keys == QKeyCombination(Qt::ControlModifier, Qt::Key_W);
        if (escape || closeKeys || event->matches(QKeySequence::Close)) {
            event->accept();
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

} // namespace

AppShell::AppShell(Application& app, Scheduler& scheduler, FileOpenQueue& files, Setup setup, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_scheduler(scheduler)
    , m_files(files)
    , m_setup(std::move(setup))
    , m_pictureLoop(std::make_unique<QtScheduler>())
    , m_pictures(std::make_shared<MediaImages::Cache>(*m_pictureLoop))
    , m_previews(NotePreview::of(app, *m_pictures))
    , m_spellChecker(std::make_unique<SpellChecker>())
    , m_updater(std::make_unique<Updater>(app.switches()))
    , m_kit(std::make_unique<KitServices>(
          scheduler, [prefs = &app.preferences()] { return prefs->reduceMotion(); }))
{
    // Before any window, so every view is told the kit's way.
    GalleryAccessible::install();
    EditorAccessible::install();
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        gui->setQuitOnLastWindowClosed(false);
    app.openWindow = [this](const WindowSeed& seed) { openWindow(seed); };
    // A note no window shows (a live session's) draws its objects as the windows do.
    app.openNotes().setObjectCells(ObjectCell::factory(m_pictures));
    // What arrived before now is handed over on the next turn of the loop.
    files.connect([alive = QPointer<Application>(&app)](const QList<QUrl>& urls) {
        if (alive)
            alive->importFiles(urls);
    });

    TrayPanel::Actions panel;
    panel.openApp = [this] {
        if (!m_quitting)
            m_app.windowRegistry().revealApp();
    };
    panel.openSettings = [this] { openSettings(); };
    panel.quit = [this] { quit(); };
    m_tray = std::make_unique<TrayIcon>(app, scheduler, m_kit->motion, panel);
    Preferences& prefs = app.preferences();
    m_tray->setShown(prefs.showInTray());
    m_draftKeeper = app.libraryActions().addKeeper([this] { m_tray->keepDraft(); });
    connect(&prefs, &Preferences::showInTrayChanged, this,
        [this, &prefs] { m_tray->setShown(prefs.showInTray()); });
    // Whatever else is on screen goes with the windows, before the saves that
    // may take a moment: directly, so it is gone before they start.
    connect(
        &app.quitSequence(), &QuitSequence::terminating, this,
        [] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                widget->hide();
        },
        Qt::DirectConnection);
    // Quitting by a signal or the session goes through the application object too.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        if (!m_quitting)
            saveSession();
        m_tray->keepDraft();
        m_quitting = true;
    });
    m_updater->start();
    claimInviteLinks();
    // Reading the dictionaries takes longer than a frame: read them once the
    // first window is out, on a thread of their own, not on the window's
    // thread when the first note opened is checked.
    if (m_setup.firstFrame) {
        m_setup.firstFrame->then([self = QPointer<AppShell>(this)] {
            if (self && !self->m_dictionaries.valid())
                self->m_dictionaries = std::async(std::launch::async, [checker = self->m_spellChecker.get()] {
                    // A word no dictionary knows reads the British one as well.
                    checker->isCorrect(QStringLiteral("qzxv"), SpellChecker::Language::english);
                });
        });
    }
}

AppShell::~AppShell()
{
    m_app.openWindow = nullptr;
    for (const QPointer<NoteWindow>& window : std::as_const(m_windows))
        delete window.data();
    delete m_settings.data();
}

QList<NoteWindow*> AppShell::windows() const
{
    QList<NoteWindow*> open;
    for (const QPointer<NoteWindow>& window : m_windows) {
        if (window)
            open.append(window.data());
    }
    return open;
}

VeltoCommands::Hooks AppShell::commandHooks()
{
    VeltoCommands::Hooks hooks;
    if (m_setup.settings) {
        hooks.openSettings = [this] { openSettings(); };
        hooks.showAbout = [this] { showAbout(); };
    }
    hooks.quickNote = [this] { showQuickNote(); };
    hooks.quickNoteInMenu = [this] { return m_app.preferences().showInTray() && !m_tray->inTray(); };
    hooks.quit = [this] { quit(); };
    hooks.updater = m_updater.get();
    hooks.editorOf = [this](WindowModel& model) -> EditorController* {
        for (NoteWindow* window : windows()) {
            if (&window->model() == &model)
                return window->controller();
        }
        return nullptr;
    };
    return hooks;
}

NoteWindow* AppShell::openWindow(const WindowSeed& seed, const std::optional<QRect>& frame)
{
    if (m_quitting)
        return nullptr;
    NoteWindow::Parts parts;
    if (m_setup.editor)
        parts.controller = m_setup.editor(*m_spellChecker, ObjectCell::factory(m_pictures));
    else
        parts.editor = blankEditor();
    parts.detail = [this](WindowModel& model, EditorController* controller) {
        DetailView::Parts detail;
        detail.gallery = m_setup.gallery ? m_setup.gallery(model, *m_previews) : nullptr;
        detail.editor = controller ? controller->host() : nullptr;
        if (m_setup.panel)
            detail.panel = [panel = m_setup.panel, live = m_setup.live, controller](WindowModel& window,
                               NotePanel which) { return panel(window, live, controller, which); };
        if (m_setup.settings)
            detail.openSettings = [this] { openSettings(); };
        return new DetailView(model, std::move(detail));
    };
    parts.live = m_setup.live;
    parts.join = m_setup.join;
    parts.commands = commandHooks();
    auto* window = new NoteWindow(m_app, seed, m_files, *m_kit, std::move(parts));
    m_windows.removeIf([](const QPointer<NoteWindow>& open) { return open.isNull(); });
    m_windows.append(window);
    window->configure(m_app.windowRegistry().wasOpened(seed.id), m_frameHolder, frame);
    if (m_setup.firstFrame)
        m_setup.firstFrame->watch(window);
    window->show();
    window->raise();
    window->activateWindow();
    connect(window, &NoteWindow::closed, this, [this, window] { windowClosed(window); });
    connect(window, &NoteWindow::frameChanged, this, [this] {
        // A drag moves the window many times a second: it is written once it rests.
        m_frameSave.cancel();
        m_frameSave = m_scheduler.after(frameSaveDelay, this, [this] { saveSession(); });
    });
    saveSession();
    return window;
}

void AppShell::windowClosed(NoteWindow* window)
{
    // It is deleted later; from now on it is not among the open windows.
    m_windows.removeAll(QPointer(window));
    saveSession();
}

std::unique_ptr<WindowEditor> AppShell::blankEditor()
{
    return std::make_unique<BlankEditor>();
}

void AppShell::launch(const LaunchRequest& request)
{
    if (request.newNote || request.newWindow) {
        handle(request);
    } else {
        const QList<SavedWindow> saved
            = decodeWindows(m_app.preferences().settings().value(seedsKey).toByteArray());
        if (saved.isEmpty())
            openWindow(WindowSeed());
        for (const SavedWindow& window : saved)
            openWindow(window.seed, window.frame);
        m_files.receive(request.files);
        openLinks(request.links);
    }
    // Without a window nothing would ever be painted.
    if (windows().isEmpty() && m_setup.firstFrame)
        m_setup.firstFrame->watch(nullptr);
}

void AppShell::handle(const LaunchRequest& request)
{
    if (m_quitting)
        return;
    qCDebug(lcApp) << "A later launch handed over" << request.files.size() << "files and"
                   << request.links.size() << "links";
    if (request.newWindow)
        m_app.windowRegistry().openNewWindow(WindowSeed());
    if (request.newNote) {
        WindowSeed seed;
        seed.newNote = true;
        m_app.windowRegistry().openNewWindow(seed);
    }
    m_files.receive(request.files);
    openLinks(request.links);
    // A bare second launch brings the application forward.
    if (request.isEmpty())
        m_app.windowRegistry().revealApp();
}

void AppShell::openLinks(const QStringList& links)
{
    for (const QString& link : links) {
        const QUrl url(link);
        m_app.windowRegistry().inFrontWindow([this, url](RegisteredWindow& model) {
            for (NoteWindow* window : windows()) {
                if (&window->model() == &model) {
                    window->root().openLink(url);
                    model.bringForward();
                }
            }
        });
    }
}

void AppShell::openSettings()
{
    if (m_quitting || !m_setup.settings)
        return;
    if (!m_settings) {
        auto* window = new SettingsWindow;
        window->setWindowTitle(tr("Settings"));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_setup.settings(*m_kit));
        Format::applyLocale(window);
        window->adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
        m_settings = window;
    }
    // Settings opens on the section chosen last, About's page or not.
    if (auto* view = m_settings->findChild<SettingsView*>())
        view->reopen();
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

void AppShell::showAbout()
{
    openSettings();
    if (m_settings) {
        if (auto* view = m_settings->findChild<SettingsView*>())
            view->open(SettingsSection::about);
    }
}

void AppShell::showQuickNote()
{
    if (!m_quitting)
        m_tray->showPanel(std::nullopt);
}

void AppShell::quit()
{
    if (m_quitting)
        return;
    // Notes the disk did not take are asked about before anything is closed.
    m_app.quitSequence().requestQuit([self = QPointer(this)] {
        if (!self || self->m_quitting)
            return;
        self->saveSession();
        // What the quick-note panel holds is kept too, its own Quit included.
        self->m_tray->keepDraft();
        self->m_quitting = true;
        QCoreApplication::quit();
    });
}

void AppShell::saveSession()
{
    // Quitting hides and then deletes the windows: what was open stays written.
    if (m_quitting)
        return;
    m_frameSave.cancel();
    QList<SavedWindow> open;
    for (NoteWindow* window : windows()) {
        window->saveFrame();
        open.append({window->model().seed(), window->frame()});
    }
    m_app.preferences().store(seedsKey, encodeWindows(open));
}

QByteArray AppShell::encodeWindows(const QList<SavedWindow>& windows)
{
    QJsonArray list;
    for (SavedWindow window : windows) {
        WindowSeed& seed = window.seed;
        if (seed.note && seed.note->startsWith(Application::guestPrefix))
            seed.note.reset();
        // Its note was made when the window first opened.
        seed.newNote = false;
        QJsonObject object = QJsonDocument::fromJson(seed.encode()).object();
        if (const std::optional<QRect>& frame = window.frame; frame && frame->isValid())
            object.insert(u"frame"_s, QJsonArray {frame->x(), frame->y(), frame->width(), frame->height()});
        list.append(object);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QList<AppShell::SavedWindow> AppShell::decodeWindows(QByteArrayView bytes)
{
    QList<SavedWindow> windows;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray());
    for (const QJsonValue& value : document.array()) {
        std::optional<WindowSeed> seed = WindowSeed::decode(QJsonDocument(value.toObject()).toJson());
        if (!seed)
            continue;
        if (seed->note && seed->note->startsWith(Application::guestPrefix))
            seed->note.reset();
        SavedWindow window {*seed, std::nullopt};
        const QJsonArray frame = value.toObject().value(u"frame"_s).toArray();
        if (frame.size() == 4) {
            const QRect rect(frame[0].toInt(), frame[1].toInt(), frame[2].toInt(), frame[3].toInt());
            if (rect.isValid())
                window.frame = rect;
        }
        windows.append(window);
    }
    return windows;
}

bool AppShell::shouldClaimScheme(const RunSwitches& switches, bool desktopEntryInstalled,
    const QString& claimedPath, const QString& programPath)
{
    if (switches.isTestRun())
        return false;
    return desktopEntryInstalled && !programPath.isEmpty() && claimedPath != programPath;
}

void AppShell::claimInviteLinks()
{
    Preferences& prefs = m_app.preferences();
    const bool installed
        = !QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopEntry).isEmpty();
    const QString program = QCoreApplication::applicationFilePath();
    if (!shouldClaimScheme(
            m_app.switches(), installed, prefs.settings().value(claimedSchemeKey).toString(), program))
        return;
    prefs.store(claimedSchemeKey, program);
    // The answer does not matter: a failed claim waits for the next place the program runs from.
    QProcess::startDetached(u"xdg-mime"_s, {u"default"_s, desktopEntry, u"x-scheme-handler/velto"_s});
}

} // namespace velto
