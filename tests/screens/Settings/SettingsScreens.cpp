#include "Screens.h"

#include "app/Editor/ObjectCell.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/Motion.h"
#include "app/Model/Application.h"
#include "app/Model/CloudLibrary.h"
#include "app/Model/Preferences.h"
#include "app/Views/Settings/SettingsView.h"
#include "platform/DnsSd.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

// One application over a library in a temporary folder, made at the first
// settings screen and kept for the others.
struct SettingsScene {
    SettingsScene()
    {
        // Home is the scene's folder while it lasts, so its paths read
        // "~/data" and "~/Sync" wherever the temporary folder falls, and no
        // cloud folder of this machine's user is found.
        qputenv("HOME", folder.path().toUtf8());
        QDir().mkpath(folder.filePath(u"Sync"_s));
        prefs = std::make_unique<Preferences>(
            std::make_unique<QSettings>(folder.filePath(u"settings.conf"_s), QSettings::IniFormat),
            folder.filePath(u"autostart"_s));
        prefs->settings().setValue(CloudLibrary::folderKey, folder.filePath(u"Sync"_s));
        Application::Setup setup;
        setup.switches.data = folder.filePath(u"data"_s);
        setup.now = [] { return screens::screensNow(); };
        app = std::make_unique<Application>(*prefs, scheduler, dnsSd, std::move(setup));
        for (int round = 0; round < 8; ++round) {
            app->background().waitForDone(10'000);
            pinBackupTimes();
            scheduler.runPending();
        }
    }

    // The start-up backup is dated by its folder, which the file system stamps
    // with the real time; it is read once the backup's result is taken on the
    // scheduler, so it is set to the screens' clock before that.
    void pinBackupTimes()
    {
        const QDir backups(folder.filePath(u"data/Backups"_s));
        const timespec stamp {screens::screensNow().addSecs(-2 * 3600).toSecsSinceEpoch(), 0};
        const timespec times[2] = {stamp, stamp};
        for (const QString& name : backups.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            ::utimensat(AT_FDCWD, QFile::encodeName(backups.filePath(name)).constData(), times, 0);
    }

    ~SettingsScene() { qputenv("HOME", home); }

    const QByteArray home = qgetenv("HOME");
    QTemporaryDir folder;
    ManualScheduler scheduler;
    InMemoryDnsSd dnsSd {scheduler};
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<Application> app;
    // Reduce Motion as the picture sets it.
    KitServices kit {scheduler, [] { return screens::stillMotion().reduceMotion(); }};
};

SettingsScene& application()
{
    static SettingsScene scene;
    return scene;
}

QImage settings(SettingsSection section, int height = SettingsView::minimumWindowHeight,
    Qt::LayoutDirection direction = Qt::LeftToRight)
{
    screens::reduceMotion(true);
    SettingsScene& scene = application();
    scene.prefs->settings().setValue(SettingsView::sectionKey, SettingsSections::toString(section));
    SettingsView view(*scene.app, scene.kit);
    view.resize(SettingsView::windowWidth, height);
    if (direction == Qt::RightToLeft)
        view.setLayoutDirection(direction);
    scene.scheduler.advance(2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QImage image = screens::grab(view, QSize(SettingsView::windowWidth, height));
    screens::reduceMotion(false);
    return image;
}

VELTO_SCREEN(settings_general)
{
    return settings(SettingsSection::general);
}

VELTO_SCREEN(settings_appearance)
{
    return settings(SettingsSection::appearance, 640);
}

VELTO_SCREEN(settings_typography)
{
    return settings(SettingsSection::typography, 1560);
}

VELTO_SCREEN(settings_storage)
{
    return settings(SettingsSection::storage);
}

VELTO_SCREEN(settings_storage_no_cloud_folder)
{
    SettingsScene& scene = application();
    const auto resolve = [&scene] {
        scene.app->library().refreshCloud();
        for (int round = 0; round < 4; ++round) {
            scene.app->background().waitForDone(10'000);
            scene.scheduler.runPending();
        }
    };
    QSettings& stored = scene.prefs->settings();
    const QVariant chosen = stored.value(CloudLibrary::folderKey);
    stored.remove(CloudLibrary::folderKey);
    resolve();
    const QImage image = settings(SettingsSection::storage);
    stored.setValue(CloudLibrary::folderKey, chosen);
    resolve();
    return image;
}

VELTO_SCREEN(settings_storage_moving)
{
    SettingsScene& scene = application();
    // The move's result waits on the still clock, so the library stays in motion.
    if (!scene.app->library().isMoving())
        scene.app->library().setCloudSync(!scene.prefs->syncWithCloud());
    // The library switches off the main thread, and its place is shown as it
    // stands: the picture waits until it has switched.
    scene.app->background().waitForDone(10'000);
    return settings(SettingsSection::storage);
}

VELTO_SCREEN(settings_appearance_right_to_left)
{
    return settings(SettingsSection::appearance, 640, Qt::RightToLeft);
}

VELTO_SCREEN(settings_about)
{
    return settings(SettingsSection::about);
}

// A language chosen for the next launch, and an autostart entry that could
// not be written: an application of its own, so the others keep none of it.
VELTO_SCREEN(settings_general_restart_and_login_error)
{
    screens::reduceMotion(true);
    SettingsScene scene;
    // A file where the autostart folder should be: the entry cannot be written.
    QFile blocker(scene.folder.filePath(u"autostart"_s));
    blocker.open(QIODevice::WriteOnly);
    blocker.close();
    scene.prefs->setLanguage(
        scene.prefs->launchedLanguage() == AppLanguage::arabic ? AppLanguage::english : AppLanguage::arabic);
    scene.prefs->setLaunchAtLogin(true);
    SettingsView view(*scene.app, scene.kit);
    view.choose(SettingsSection::general);
    view.resize(SettingsView::windowWidth, SettingsView::minimumWindowHeight);
    scene.scheduler.advance(2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QImage image = screens::grab(view, view.size());
    screens::reduceMotion(false);
    return image;
}

} // namespace
} // namespace velto
