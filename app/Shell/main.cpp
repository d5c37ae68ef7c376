#include "app/Editor/EditorController.h"
#include "app/Editor/MediaImages.h"
#include "app/Kit/AccessibleAnnouncer.h"
#include "app/Live/AppLive.h"
#include "app/Model/Appearance.h"
#include "app/Model/Application.h"
#include "app/Model/Format.h"
#include "app/Model/Preferences.h"
#include "app/Model/WindowModel.h"
#include "app/Shell/AppShell.h"
#include "app/Shell/FileOpenQueue.h"
#include "app/Shell/FirstFrame.h"
#include "app/Shell/NotePanels.h"
#include "app/Shell/SingleInstance.h"
#include "app/Views/Gallery/GalleryView.h"
#include "app/Views/Previews/NotePreviewPictures.h"
#include "app/Views/Settings/SettingsView.h"
#include "core/Theme.h"
#include "platform/DaemonDnsSd.h"
#include "platform/DeferredDnsSd.h"
#include "platform/HeapTuning.h"
#include "platform/OpenFiles.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QSettings>
#include <QThreadPool>

using namespace velto;

int main(int argc, char* argv[])
{
    HeapTuning::keepLargeBlocks();
    OpenFiles::raiseLimit();
    MediaImages::chooseBackend();
    // These go on beside the making of the application object and the rest of
    // start-up: fontconfig taking the bundled fonts, then the list of picture
    // formats, which the window's first icons would otherwise wait for, and
    // the desktop's colour scheme.
    BundledFonts::prepare();
    QApplication gui(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velto"));
    QApplication::setOrganizationName(QStringLiteral("Velto"));
    QApplication::setDesktopFileName(QStringLiteral("velto"));

    // Development, screenshot and scenario runs say so in the environment, read here alone.
    const RunSwitches switches = RunSwitches::from(QProcessEnvironment::systemEnvironment());
    const LaunchRequest request
        = LaunchRequest::parse(QCoreApplication::arguments().mid(1), QDir::currentPath());
    // One instance per user and data folder: a later launch hands its request
    // on and ends before any work of Qt's starts on another thread, which would
    // still be running while the application is taken down.
    SingleInstance instance(SingleInstance::defaultSocketPath(switches.data));
    if (instance.handOver(request))
        return 0;
    if (!instance.listen())
        qWarning("Velto: later launches cannot reach this one");

    QThreadPool::globalInstance()->start([] { QImageReader::supportedImageFormats(); });
    std::future<std::optional<bool>> desktopAnswer = Appearance::askDesktopEarly();
    BusAnnouncer announcer;

    Preferences preferences(Preferences::chooseSettings(switches), Preferences::defaultAutostartFolder());
    preferences.takeEarlyDesktopAnswer(std::move(desktopAnswer));
    Format::setLanguage(AppLanguages::code(preferences.launchedLanguage()));
    preferences.applyLanguage();
    preferences.applyAppearance();
    Appearance::applyInterfaceFont();

    QtScheduler scheduler;
    // The daemon is reached once the first window is out.
    DeferredDnsSd dnsSd([]() -> std::unique_ptr<DnsSd> { return DaemonDnsSd::make(); });
    // What the first window does not need waits until it is out.
    FirstFrame firstFrame(scheduler, switches.reportFirstFrame);
    const auto afterFirstFrame
        = [&firstFrame](std::function<void()> work) { firstFrame.then(std::move(work)); };
    // Files named on the command line wait here until a window can take them.
    FileOpenQueue openedFiles(scheduler);
    std::unique_ptr<Application> app;
    // The application object owns it; the windows' views are handed it.
    AppLive* live = nullptr;
    try {
        Application::Setup setup;
        setup.switches = switches;
        setup.later = afterFirstFrame;
        setup.live = [afterFirstFrame, &live](Application& starting) -> std::unique_ptr<LiveSharing> {
            LiveServices services = LiveServices::system(starting);
            services.later = afterFirstFrame;
            auto made = std::make_unique<AppLive>(starting, std::move(services));
            live = made.get();
            return made;
        };
        app = std::make_unique<Application>(preferences, scheduler, dnsSd, std::move(setup));
        app->announcements().setAnnouncer(&announcer);
    } catch (const StoreError& error) {
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/velto.svg")));
        QMessageBox::critical(nullptr, QStringLiteral("Velto"),
            QCoreApplication::translate("main", "Notes could not be opened: %1").arg(error.message()));
        return 1;
    }

    AppShell::Setup parts;
    parts.editor = [&scheduler](SpellChecker& checker, const Styler::AttachmentFactory& cells) {
        return std::make_unique<EditorController>(scheduler, checker, cells);
    };
    parts.gallery = [](WindowModel& model, NotePreview& previews) -> QWidget* {
        auto* gallery = new GalleryView(model);
        gallery->setPictures(NotePreviewPictures::of(previews, model.app()));
        return gallery;
    };
    parts.settings = [&app](KitServices& kit) -> QWidget* { return new SettingsView(*app, kit); };
    parts.live = live;
    parts.panel = NotePanels::make;
    parts.join = NotePanels::join;
    parts.firstFrame = &firstFrame;
    AppShell velto(*app, scheduler, openedFiles, std::move(parts));
    firstFrame.then([&dnsSd] { dnsSd.start(); });
    // The icon is drawn from its SVG at every size the window system takes:
    // the windows get it a moment after their first frame.
    firstFrame.then([] { QApplication::setWindowIcon(QIcon(QStringLiteral(":/velto.svg"))); });
    instance.onRequest = [&velto](const LaunchRequest& later) { velto.handle(later); };
    velto.launch(request);
    return gui.exec();
}
