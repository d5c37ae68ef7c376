/*
 * Checks how environment variables become run switches, and how the switches decide which settings
 * store is opened. The first test passes hand-built environments to RunSwitches::from, and the
 * second fills in a RunSwitches itself and gives it to Preferences::chooseSettings.
 */
#include "app/Model/RunSwitches.h"
#include "app/Model/Preferences.h"

#include "support/TempDir.h"

#include <QSettings>
#include <gtest/gtest.h>

using namespace velto;
using namespace Qt::StringLiterals;

namespace {

// A variable set to nothing still counts: the data folder then is the current one.
TEST(RunSwitches, AreReadFromTheEnvironmentWithPresenceCounting)
{
    struct Case {
        QList<std::pair<QString, QString>> set;
        std::function<bool(const RunSwitches&)> holds;
        const char* what;
    };
    // For the folders, unset and set to nothing are different results: no value against an empty
    // one. The updater switch is the exception to counting presence, as only "1" turns it on.
    // Giving peers leaves the network in use, while a scenario turns off both it and nearby
    // advertising.
    const Case cases[] = {
        {{},
            [](const RunSwitches& s) {
                return !s.data && !s.cloudFolder && s.peers.isEmpty() && !s.reportFirstFrame
                    && !s.forceUpdater && s.usesNetwork() && s.advertisesNearby() && !s.isTestRun();
            },
            "a user's run"},
        {{{u"VELTO_DATA"_s, QString()}},
            [](const RunSwitches& s) { return s.data == u""_s && s.isTestRun(); }, "empty data folder"},
        {{{u"VELTO_DATA"_s, u"/d"_s}}, [](const RunSwitches& s) { return s.data == u"/d"_s; }, "data folder"},
        {{{u"VELTO_CLOUD_FOLDER"_s, QString()}}, [](const RunSwitches& s) { return s.cloudFolder == u""_s; },
            "empty cloud folder"},
        {{{u"VELTO_PEERS"_s, u"ab=127.0.0.1:1"_s}},
            [](const RunSwitches& s) { return s.peers == u"ab=127.0.0.1:1"_s && s.usesNetwork(); }, "peers"},
        {{{u"VELTO_REPORT_FIRST_FRAME"_s, QString()}},
            [](const RunSwitches& s) { return s.reportFirstFrame; }, "first frame"},
        {{{u"VELTO_FORCE_UPDATER"_s, u"1"_s}}, [](const RunSwitches& s) { return s.forceUpdater; }, "forced"},
        {{{u"VELTO_FORCE_UPDATER"_s, u"true"_s}}, [](const RunSwitches& s) { return !s.forceUpdater; },
            "forced only by 1"},
        {{{u"VELTO_SCENARIO"_s, QString()}},
            [](const RunSwitches& s) { return !s.advertisesNearby() && !s.usesNetwork() && s.isTestRun(); },
            "scenario"},
    };
    for (const Case& c : cases) {
        // Starts empty rather than from the system environment, so variables set where the tests
        // run cannot change a result.
        QProcessEnvironment environment;
        for (const auto& [name, value] : c.set)
            environment.insert(name, value);
        EXPECT_TRUE(c.holds(RunSwitches::from(environment))) << c.what;
    }
}

TEST(RunSwitches, DevelopmentSettingsLiveInTheDataFolderAndScreenshotsStartFresh)
{
    test::TempDir dir;
    RunSwitches switches;
    switches.data = dir.path();
    const QString file = dir.file(u"app.velto.development.conf"_s);
    // The temporary is destroyed at the end of the statement, which puts the value on disk before
    // chooseSettings opens the file.
    QSettings(file, QSettings::IniFormat).setValue(u"palette"_s, u"rose"_s);

    std::unique_ptr<QSettings> settings = Preferences::chooseSettings(switches);
    EXPECT_EQ(settings->fileName(), file);
    EXPECT_EQ(settings->value(u"palette"_s).toString(), u"rose"_s);
    settings.reset();

    // The data folder and its file stay in place, so a missing palette below can only come from
    // this switch.
    switches.shots = true;
    settings = Preferences::chooseSettings(switches);
    EXPECT_FALSE(settings->contains(u"palette"_s));
}

} // namespace
