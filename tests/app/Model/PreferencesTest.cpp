/*
 * Checks how stored settings become live state and how changes get back to disk, with an INI file
 * and an autostart folder in a temporary directory. A test seeds the file with store(), gets its
 * Preferences from prefs(), changes values through the setters and reads the file again with
 * stored() or storedHas(). restart() drops the object, so the next prefs() reads the file as a new
 * launch would; a seed therefore has to be stored before the first prefs() or before a restart.
 * Theme, the layout direction and the default locale belong to the whole process, so TearDown puts
 * them back for the next test.
 */
#include "app/Model/Preferences.h"
#include "app/Model/SettingsWriter.h"

#include "support/FileFaults.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSettings>
#include <gtest/gtest.h>

using namespace velto;
using namespace Qt::StringLiterals;

namespace {

// How often a signal fired.
template <typename Sender, typename Signal> std::shared_ptr<int> countSignal(Sender* sender, Signal signal)
{
    // The lambda owns a share of the counter, because the connection has no context object and
    // lasts as long as the sender. Theme's notifier can still fire in TearDown, after the test's
    // own pointer is gone.
    auto count = std::make_shared<int>(0);
    QObject::connect(sender, signal, [count] { ++*count; });
    return count;
}

class PreferencesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // These are the values an empty store gives, so a test that never touches the theme starts
        // from the registered defaults. The Preferences object is still alive here, as fixture
        // members are destroyed after TearDown.
        Theme::setPalette(PaletteName::graphite);
        Theme::setGrain(Grain::soft);
        Theme::setEditorFont(EditorFont::shantell);
        Theme::setArabic(ArabicFont::marhey);
        Theme::setScale(1.0);
        Theme::setDark(false);
        Theme::setDefaultRTL(false);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        QLocale::setDefault(QLocale::system());
    }

    QString settingsPath() const { return dir.file(u"settings.conf"_s); }
    QString autostartFolder() const { return dir.file(u"autostart"_s); }

    void store(const QString& key, const QVariant& value)
    {
        // The local QSettings writes its change when it is destroyed, so the value is on disk by
        // the time this returns.
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(key, value);
    }
    QVariant stored(const QString& key)
    {
        // Setters leave the writing to another thread, so a read without this call could miss the
        // latest change.
        prefs().writeNow();
        return QSettings(settingsPath(), QSettings::IniFormat).value(key);
    }
    bool storedHas(const QString& key)
    {
        // Asks for the key and not its value, which tells a setting that was never written from
        // one written with its default.
        prefs().writeNow();
        return QSettings(settingsPath(), QSettings::IniFormat).contains(key);
    }
    Preferences& prefs()
    {
        // Built on first use, so that a test can seed the file beforehand. Later calls return the
        // same object until restart().
        if (!m_prefs)
            m_prefs = std::make_unique<Preferences>(
                std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat), autostartFolder());
        return *m_prefs;
    }
    // A reference taken from prefs() earlier dangles after this; call prefs() again.
    void restart() { m_prefs.reset(); }

    test::TempDir dir;

private:
    // Declared after dir and so destroyed before it: the folder still exists when the last changes
    // are written.
    std::unique_ptr<Preferences> m_prefs;
};

TEST_F(PreferencesTest, EmptyStoreReadsRegisteredDefaults)
{
    Preferences& p = prefs();
    EXPECT_EQ(p.appearance(), AppearanceMode::system);
    EXPECT_EQ(p.palette(), PaletteName::graphite);
    EXPECT_EQ(p.grain(), Grain::soft);
    EXPECT_EQ(p.editorFont(), EditorFont::shantell);
    EXPECT_EQ(p.arabicFont(), ArabicFont::marhey);
    EXPECT_EQ(p.textScale(), 1.0);
    EXPECT_TRUE(p.showInTray());
    EXPECT_TRUE(p.stayAwakeWhileSharing());
    EXPECT_TRUE(p.spellCheck());
    EXPECT_TRUE(p.autoCorrect());
    EXPECT_TRUE(p.smartPunctuation());
    EXPECT_FALSE(p.syncWithCloud());
    EXPECT_FALSE(p.reduceMotion());
    EXPECT_EQ(p.language(), AppLanguage::system);
    EXPECT_FALSE(p.launchAtLogin());
    EXPECT_FALSE(p.needsRelaunch());
    EXPECT_EQ(p.themeVersion(), 0);
    // Registered defaults are never written out.
    EXPECT_TRUE(QSettings(settingsPath(), QSettings::IniFormat).allKeys().isEmpty());
}

TEST_F(PreferencesTest, StoredValuesFallBackOrClamp)
{
    struct Case {
        QString key;
        QVariant value;
        std::function<bool(const Preferences&)> check;
    };
    // Unknown names give the default and matching is case-sensitive, so "Dark" reads as system.
    // Numbers are clamped to 0.85–1.6; "large" converts to 0 and so ends at 0.85, not at the
    // default 1.0. Text that is no boolean gives the setting's own default: "banana" leaves
    // spellCheck on, "maybe" leaves syncWithCloud off. Two keys differ from their accessors,
    // syncWithICloud and showInMenuBar, and must stay as they are for existing files to be read.
    const Case cases[] = {
        {u"grain"_s, u"gritty"_s, [](auto& p) { return p.grain() == Grain::soft; }},
        {u"grain"_s, u"none"_s, [](auto& p) { return p.grain() == Grain::none; }},
        {u"grain"_s, u"rich"_s, [](auto& p) { return p.grain() == Grain::rich; }},
        {u"palette"_s, u"chartreuse"_s, [](auto& p) { return p.palette() == PaletteName::graphite; }},
        {u"palette"_s, u"lagoon"_s, [](auto& p) { return p.palette() == PaletteName::lagoon; }},
        {u"appearance"_s, u"dark"_s, [](auto& p) { return p.appearance() == AppearanceMode::dark; }},
        {u"appearance"_s, u"Dark"_s, [](auto& p) { return p.appearance() == AppearanceMode::system; }},
        {u"editorFont"_s, u"comic"_s, [](auto& p) { return p.editorFont() == EditorFont::shantell; }},
        {u"editorFont"_s, u"literata"_s, [](auto& p) { return p.editorFont() == EditorFont::literata; }},
        {u"arabicFont"_s, u"naskh"_s, [](auto& p) { return p.arabicFont() == ArabicFont::naskh; }},
        {u"arabicFont"_s, u"latin"_s, [](auto& p) { return p.arabicFont() == ArabicFont::marhey; }},
        {u"textScale"_s, 5, [](auto& p) { return p.textScale() == 1.6; }},
        {u"textScale"_s, 0.2, [](auto& p) { return p.textScale() == 0.85; }},
        {u"textScale"_s, 1.2, [](auto& p) { return p.textScale() == 1.2; }},
        {u"textScale"_s, u"large"_s, [](auto& p) { return p.textScale() == 0.85; }},
        {u"spellCheck"_s, false, [](auto& p) { return !p.spellCheck(); }},
        {u"spellCheck"_s, u"banana"_s, [](auto& p) { return p.spellCheck(); }},
        {u"syncWithICloud"_s, u"maybe"_s, [](auto& p) { return !p.syncWithCloud(); }},
        {u"showInMenuBar"_s, 0, [](auto& p) { return !p.showInTray(); }},
        {u"appLanguage"_s, u"arabic"_s, [](auto& p) { return p.language() == AppLanguage::arabic; }},
        {u"appLanguage"_s, u"klingon"_s, [](auto& p) { return p.language() == AppLanguage::system; }},
    };
    for (const Case& c : cases) {
        // Starts each case from an empty file; otherwise the key of the case before would still be
        // there.
        QFile::remove(settingsPath());
        store(c.key, c.value);
        restart();
        EXPECT_TRUE(c.check(prefs())) << c.key.toStdString() << " = " << c.value.toString().toStdString();
    }
}

TEST_F(PreferencesTest, StartSetsTheThemeStatics)
{
    store(u"palette"_s, u"rose"_s);
    store(u"grain"_s, u"rich"_s);
    store(u"editorFont"_s, u"caveat"_s);
    store(u"arabicFont"_s, u"kufi"_s);
    store(u"textScale"_s, 9);
    // Building the object is enough to set Theme, with the same clamping as the getters: the
    // stored 9 arrives as 1.6.
    prefs();
    EXPECT_EQ(Theme::palette(), PaletteName::rose);
    EXPECT_EQ(Theme::grain(), Grain::rich);
    EXPECT_EQ(Theme::editorFont(), EditorFont::caveat);
    EXPECT_EQ(Theme::arabic(), ArabicFont::kufi);
    EXPECT_EQ(Theme::scale(), 1.6);
}

TEST_F(PreferencesTest, TextScaleIsWrittenAsGivenAndClampedAtNextStart)
{
    int typography = 0;
    QObject::connect(&prefs(), &Preferences::typographyWritten, [&] { ++typography; });
    prefs().setTextScale(5);
    // The setter does not clamp, so the live value and the file both hold 5. The limit of 1.6
    // comes in only when the next object loads the file.
    EXPECT_EQ(prefs().textScale(), 5);
    EXPECT_EQ(stored(u"textScale"_s).toDouble(), 5);
    EXPECT_EQ(typography, 1);
    restart();
    EXPECT_EQ(prefs().textScale(), 1.6);
}

TEST_F(PreferencesTest, PaletteAndGrainChangeOnlyWhenDifferent)
{
    Preferences& p = prefs();
    int themeCalls = 0;
    QObject::connect(&p, &Preferences::themeVersionChanged, [&] { ++themeCalls; });
    const auto notified = countSignal(&Theme::notifier(), &ThemeNotifier::themeDidChange);

    // Choosing the value already in force does nothing at all: no signal, no new version, and no
    // key in the file.
    p.setPalette(PaletteName::graphite);
    p.setGrain(Grain::soft);
    EXPECT_EQ(themeCalls, 0);
    EXPECT_EQ(p.themeVersion(), 0);
    EXPECT_EQ(*notified, 0);
    EXPECT_FALSE(storedHas(u"palette"_s));

    p.setPalette(PaletteName::sage);
    p.setGrain(Grain::none);
    EXPECT_EQ(themeCalls, 2);
    EXPECT_EQ(p.themeVersion(), 2);
    EXPECT_EQ(*notified, 2);
    EXPECT_EQ(Theme::palette(), PaletteName::sage);
    EXPECT_EQ(stored(u"palette"_s).toString(), u"sage"_s);
    EXPECT_EQ(stored(u"grain"_s).toString(), u"none"_s);
}

// Listeners of the theme notification read the new version, after the
// application's own restyle has run.
TEST_F(PreferencesTest, ThemeListenersHearOfAPaletteOrGrainChangeAfterTheVersionAndTheCallback)
{
    Preferences& p = prefs();
    QStringList order;
    QObject::connect(&p, &Preferences::themeVersionChanged,
        [&] { order << u"callback at version %1"_s.arg(p.themeVersion()); });
    // The notifier outlives this test while the lambda refers to locals, so the connection is tied
    // to this object and ends with it. It is declared after order and so goes first; TearDown's
    // theme changes then find no dangling reference.
    const QObject listener;
    QObject::connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, &listener,
        [&] { order << u"notified at version %1"_s.arg(p.themeVersion()); });

    p.setPalette(PaletteName::lagoon);
    p.setGrain(Grain::rich);
    EXPECT_EQ(order,
        QStringList({u"callback at version 1"_s, u"notified at version 1"_s, u"callback at version 2"_s,
            u"notified at version 2"_s}));
    // Theme's own setters, used alone, still tell their listeners at once.
    order.clear();
    // This goes past Preferences, so the version stays at 2 and themeVersionChanged is not sent.
    Theme::setPalette(PaletteName::rose);
    EXPECT_EQ(order, QStringList({u"notified at version 2"_s}));
}

TEST_F(PreferencesTest, EqualWritesOfTypographyAndOptionsStillWriteAndCallBack)
{
    Preferences& p = prefs();
    int typography = 0, options = 0, stayAwake = 0;
    QObject::connect(&p, &Preferences::typographyWritten, [&] { ++typography; });
    QObject::connect(&p, &Preferences::editorOptionsWritten, [&] { ++options; });
    QObject::connect(&p, &Preferences::stayAwakeWritten, [&] { ++stayAwake; });
    const auto fontChanged = countSignal(&p, &Preferences::editorFontChanged);

    // Unlike palette and grain, these setters write and signal even when the value is the same.
    // Both fonts share typographyWritten, hence a count of 2, while editorFontChanged is kept for
    // a real change.
    p.setEditorFont(EditorFont::shantell);
    p.setArabicFont(ArabicFont::marhey);
    p.setSmartPunctuation(true);
    p.setStayAwakeWhileSharing(true);
    EXPECT_EQ(typography, 2);
    EXPECT_EQ(options, 1);
    EXPECT_EQ(stayAwake, 1);
    EXPECT_EQ(*fontChanged, 0);
    EXPECT_EQ(stored(u"editorFont"_s).toString(), u"shantell"_s);
    EXPECT_TRUE(storedHas(u"smartPunctuation"_s));

    p.setEditorFont(EditorFont::garamond);
    EXPECT_EQ(*fontChanged, 1);
    EXPECT_EQ(Theme::editorFont(), EditorFont::garamond);
}

TEST_F(PreferencesTest, AppearanceFollowsChoiceOrDesktop)
{
    Preferences& p = prefs();
    std::optional<bool> desktop;
    p.desktopPrefersDark = [&] { return desktop; };

    p.setAppearance(AppearanceMode::dark);
    EXPECT_TRUE(Theme::isDark());
    p.setAppearance(AppearanceMode::light);
    EXPECT_FALSE(Theme::isDark());
    // A change on the desktop has no effect by itself; the callback is asked again when the
    // appearance is set or applied.
    desktop = true;
    p.setAppearance(AppearanceMode::system);
    EXPECT_TRUE(Theme::isDark());
    // No answer from the desktop counts as light.
    desktop = std::nullopt;
    p.applyAppearance();
    EXPECT_FALSE(Theme::isDark());
    // The file keeps the choice, system, and not the light or dark it led to.
    EXPECT_EQ(stored(u"appearance"_s).toString(), u"system"_s);
}

TEST_F(PreferencesTest, LanguageChoiceMarksRelaunchAndNeverWritesPlatformKeys)
{
    Preferences& p = prefs();
    p.setLanguage(AppLanguage::arabic);
    EXPECT_EQ(stored(u"appLanguage"_s).toString(), u"arabic"_s);
    EXPECT_TRUE(p.needsRelaunch());
    EXPECT_FALSE(storedHas(u"AppleLanguages"_s));
    // The choice is compared with the language this object started with, so going back to it
    // withdraws the need to relaunch.
    p.setLanguage(AppLanguage::system);
    EXPECT_FALSE(p.needsRelaunch());
    EXPECT_EQ(p.launchedLanguage(), AppLanguage::system);
}

TEST_F(PreferencesTest, LaunchLanguageSetsDirection)
{
    store(u"appLanguage"_s, u"arabic"_s);
    prefs().applyLanguage();
    EXPECT_TRUE(Theme::defaultRTL());
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(AppearanceModes::title(AppearanceMode::dark), u"داكن"_s);
    // Counted texts write the interface's digits.
    EXPECT_EQ(QLocale().language(), QLocale::Arabic);
    // A choice made while running waits for the next launch.
    prefs().setLanguage(AppLanguage::english);
    // Applying again still uses Arabic, the language read at launch, and not the English just
    // chosen.
    prefs().applyLanguage();
    EXPECT_TRUE(Theme::defaultRTL());
    restart();
    prefs().applyLanguage();
    EXPECT_FALSE(Theme::defaultRTL());
    EXPECT_EQ(AppearanceModes::title(AppearanceMode::dark), u"Dark"_s);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(QLocale().language(), QLocale::English);
}

TEST_F(PreferencesTest, RelaunchStartsThisProgramWithTheChosenLanguageThenQuits)
{
    struct Case {
        AppLanguage language;
        QStringList arguments;
    };
    const Case cases[] = {
        {AppLanguage::system, {}},
        {AppLanguage::english, {u"--language"_s, u"en"_s}},
        {AppLanguage::arabic, {u"--language"_s, u"ar"_s}},
    };
    for (const Case& c : cases) {
        Preferences& p = prefs();
        QStringList calls;
        // Stands in for the real process start, so the test only records what would be run.
        p.startDetached = [&](const QString& program, const QStringList& arguments) {
            calls << u"start "_s + program + u' ' + arguments.join(u' ');
            return false; // a failed start still quits
        };
        p.quit = [&] { calls << u"quit"_s; };
        p.setLanguage(c.language);
        p.relaunch();
        // For system no argument is passed, and both sides then end in the space after the program
        // path.
        EXPECT_EQ(calls,
            QStringList({u"start "_s + QCoreApplication::applicationFilePath() + u' ' + c.arguments.join(u' '),
                u"quit"_s}));
    }
}

TEST_F(PreferencesTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry)
{
    Preferences& p = prefs();
    p.setLaunchAtLogin(true);
    const QString entry = autostartFolder() + u"/velto.desktop"_s;
    ASSERT_TRUE(QFile::exists(entry));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The path is quoted so that one with spaces remains a single word, and the line break right
    // after it shows that no arguments follow.
    EXPECT_TRUE(file.readAll().contains("Exec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\"\n"));
    restart();
    EXPECT_TRUE(prefs().launchAtLogin());
    prefs().setLaunchAtLogin(false);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(prefs().launchAtLoginError());
}

TEST_F(PreferencesTest, RefusedLaunchAtLoginStaysOffWithMessage)
{
    // A file where the folder should be makes the entry unwritable.
    dir.write(u"autostart"_s, "not a folder");
    Preferences& p = prefs();
    // The signal is expected once even though the value ends as it began, so a listener already
    // showing it as on can read it again.
    const auto changed = countSignal(&p, &Preferences::launchAtLoginChanged);
    p.setLaunchAtLogin(true);
    EXPECT_FALSE(p.launchAtLogin());
    ASSERT_TRUE(p.launchAtLoginError());
    EXPECT_FALSE(p.launchAtLoginError()->isEmpty());
    EXPECT_EQ(*changed, 1);
}

// Each change is written by the settings' own writer thread, a burst of
// them once with the last values; what was changed without asking for a
// write still reaches the file when the preferences go.
TEST_F(PreferencesTest, TheLastOfManyChangesIsWrittenAndNothingIsLeftWhenTheyGo)
{
    Preferences& p = prefs();
    for (const double scale : {1.1, 1.2, 1.3, 1.4, 1.5})
        p.setTextScale(scale);
    EXPECT_EQ(stored(u"textScale"_s).toDouble(), 1.5);
    // Written straight to the store, past the setters, so nothing schedules a write for it.
    p.settings().setValue(u"probe"_s, u"kept"_s);
    p.setTextScale(0.9);
    // Nothing waits for the writer here, so destroying the object has to finish the job: 0.9 and
    // the probe must both be in the file afterwards.
    restart();
    const QSettings file(settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(file.value(u"textScale"_s).toDouble(), 0.9);
    EXPECT_EQ(file.value(u"probe"_s).toString(), u"kept"_s);
    EXPECT_FALSE(QFile::exists(SettingsWriter::scratchPath(settingsPath())));
}

TEST_F(PreferencesTest, TheSettingsAndTheAutostartEntryArePrivateWhateverTheUmask)
{
    // Under this mask a file created with 0666 would get 0644 and a folder created with 0777 would
    // get 0755. The exact modes below therefore have to be asked for by the code.
    const test::Umask umask(022);
    // This is the store() of Preferences, not the fixture's, which would write the file through a
    // plain QSettings.
    prefs().store(u"probe"_s, 1);
    prefs().writeNow();
    prefs().setLaunchAtLogin(true);
    const auto mode = [](const QString& path) { return test::modeOf(QFile::encodeName(path).constData()); };
    EXPECT_EQ(mode(settingsPath()), 0600);
    EXPECT_EQ(mode(autostartFolder()), 0700);
    EXPECT_EQ(mode(autostartFolder() + u"/velto.desktop"_s), 0600);
}

} // namespace
