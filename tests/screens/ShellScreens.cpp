/*
 * Draws the tray's panel over a throwaway application, once with a half-typed note and once just
 * after a save. Each picture builds its own sample application with a few captured notes, so
 * nothing saved in one shows in the other.
 */
#include "Screens.h"

#include "app/AppCore.h"
#include "app/Preferences.h"
#include "app/Views/MenuBarView.h"
#include "app/Views/Motion.h"
#include "platform/DnsSd.h"
#include "platform/Scheduler.h"

#include <QSettings>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace velto::screens {
namespace {

// An application over a few sample notes in a folder of its own.
struct SampleApp {
    SampleApp()
    {
        qputenv("VELTO_DATA", folder.filePath(u"data"_s).toUtf8());
        prefs = std::make_unique<Preferences>(
            std::make_unique<QSettings>(folder.filePath(u"settings.conf"_s), QSettings::IniFormat),
            folder.filePath(u"autostart"_s));
        AppCore::Setup setup;
        setup.now = [this] { return clock; };
        core = std::make_unique<AppCore>(*prefs, scheduler, dnsSd, std::move(setup));
        const QStringList notes {u"Trip to Lisbon\nTrams, tiles and pastéis"_s, u"Groceries\nmilk, eggs"_s,
            u"Reading list"_s, u"Ideas for the garden"_s};
        for (const QString& text : notes) {
            core->quickCapture(text);
            // Each note is dated an hour after the one before: starting a day back, the four fall
            // 24, 23, 22 and 21 hours ago.
            clock = clock.addSecs(3600);
        }
        qunsetenv("VELTO_DATA");
    }

    // Declared first, so the folder is removed last, after the core and the preferences that use
    // it are gone.
    QTemporaryDir folder;
    QDateTime clock = QDateTime::currentDateTimeUtc().addDays(-1);
    ManualScheduler scheduler;
    InMemoryDnsSd dnsSd {scheduler};
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<AppCore> core;
};

QImage panel(bool saved)
{
    SampleApp app;
    MenuBarView view(*app.core, app.scheduler, {});
    if (saved) {
        Motion::overrideReduceMotion(true);
        view.field()->setPlainText(u"Call the framer\nabout the blue print"_s);
        view.save();
        // Passing nullopt lifts the override, which would otherwise carry over to later screens.
        Motion::overrideReduceMotion(std::nullopt);
    }
    view.field()->setPlainText(saved ? QString() : u"Pick up the"_s);
    view.adjustSize();
    return grab(view, view.sizeHint());
}

} // namespace

VELTO_SCREEN(tray_panel)
{
    return panel(false);
}

VELTO_SCREEN(tray_panel_saved)
{
    return panel(true);
}

} // namespace velto::screens
