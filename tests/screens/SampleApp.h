/*
 * Builds a working application on temporary settings and data, with a manual scheduler and
 * in-memory service discovery, then captures four notes an hour apart on a clock of its own.
 */
#pragma once

#include "Screens.h"

#include "app/Editor/ObjectCell.h"
#include "app/Model/Application.h"
#include "app/Model/Preferences.h"
#include "platform/DnsSd.h"
#include "platform/Scheduler.h"

#include <QSettings>
#include <QTemporaryDir>

namespace velto::screens {

// An application over a few sample notes in a folder of its own.
struct SampleApp {
    SampleApp()
    {
        prefs = std::make_unique<Preferences>(
            std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat),
            folder.filePath(QStringLiteral("autostart")));
        Application::Setup setup;
        setup.switches.data = folder.filePath(QStringLiteral("data"));
        // Reads `clock` afresh on every call and holds `this`, so a SampleApp must stay where it
        // was built.
        setup.now = [this] { return clock; };
        app = std::make_unique<Application>(*prefs, scheduler, dnsSd, std::move(setup));
        const QStringList notes {QStringLiteral("Trip to Lisbon\nTrams, tiles and pastéis"),
            QStringLiteral("Groceries\nmilk, eggs"), QStringLiteral("Reading list"),
            QStringLiteral("Ideas for the garden")};
        for (const QString& text : notes) {
            app->quickCapture(text);
            // Starting a day back, four steps leave the clock 20 hours before `screensNow()`.
            clock = clock.addSecs(3600);
        }
    }

    // Order matters: the application is declared last and so destroyed first, while the
    // preferences, discovery, scheduler and folder it was given still exist.
    QTemporaryDir folder;
    QDateTime clock = screensNow().addDays(-1);
    ManualScheduler scheduler;
    InMemoryDnsSd dnsSd {scheduler};
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<Application> app;
};

} // namespace velto::screens
