#include "app/Model/Appearance.h"
#include "app/Model/Format.h"
#include "app/Model/Preferences.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"
#include "support/DesktopFont.h"
#include "support/WindowPixels.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

// A program whose interface runs in Arabic from its start, as the application
// does when Arabic is the chosen language: windows are drawn offscreen at two
// pixels a point (one with --density=1) and read back from their backing stores.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    qputenv("ENCHANT_CONFIG_DIR", QDir(scratch.path()).filePath(QStringLiteral("spelling")).toUtf8());
    const bool single = std::any_of(
        argv + 1, argv + argc, [](const char* arg) { return qstrcmp(arg, "--density=1") == 0; });
    velto::test::useDoubleDensityScreen(scratch.path(), single ? 1 : 2);
    // A desktop without a region of its own, whoever runs the tests: the
    // interface's locale is then world Arabic, which writes Arabic-Indic digits.
    qputenv("LC_ALL", "C.UTF-8");
    QApplication app(argc, argv);
    velto::test::pinDesktopFont();

    // The language is read once, from the settings the application reads it from.
    const QString data = QDir(scratch.path()).filePath(QStringLiteral("language"));
    QDir().mkpath(data);
    QSettings(QDir(data).filePath(QStringLiteral("app.velto.development.conf")), QSettings::IniFormat)
        .setValue(QStringLiteral("appLanguage"), QStringLiteral("arabic"));
    velto::RunSwitches switches;
    switches.data = data;
    // Holds the interface's translations for the run.
    velto::Preferences preferences(
        velto::Preferences::chooseSettings(switches), velto::Preferences::defaultAutostartFolder());
    velto::Format::setLanguage(velto::AppLanguages::code(preferences.launchedLanguage()));
    preferences.applyLanguage();
    velto::BundledFonts::registerFonts();
    velto::Appearance::applyInterfaceFont();
    return RUN_ALL_TESTS();
}
