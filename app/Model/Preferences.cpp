/*
 * Holds the user's preferences as fields, read once from QSettings by load(), and carries them to
 * Theme, the appearance and the interface language. A setter updates its field, puts the value
 * into the in-memory QSettings and signals; where the settings live in a file, writeSoon() then
 * hands a copy of all values to a SettingsWriter, which does the writing. The language is the
 * exception in timing: applyLanguage() uses the one found at load, so a new choice waits for a
 * relaunch. Launch at login is not a stored setting at all, but the presence of a desktop entry in
 * the autostart folder.
 */
#include "app/Model/Preferences.h"

#include "app/Model/Appearance.h"
#include "app/Model/SettingsWriter.h"
#include "core/EnumNames.h"
#include "platform/FileIO.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTranslator>

#include <algorithm>
#include <array>
#include <cstdio>

namespace velto {

using namespace Qt::StringLiterals;

namespace {

// toString() indexes this by the enumerator's value and fromString() searches it, so the order
// must follow the enum's. The words are what the settings file holds: renaming one makes stored
// choices unreadable, and load() falls back to the default.
constexpr std::array<QStringView, 3> kAppearanceNames = {u"system", u"light", u"dark"};
constexpr auto kAppearances = EnumNames::enumerate<AppearanceMode, 3>();
// Written by toString() in setLanguage(), but load() compares with the words themselves, so a word
// changed here must change there too.
constexpr std::array<QStringView, 3> kLanguageNames = {u"system", u"english", u"arabic"};
constexpr auto kLanguages = EnumNames::enumerate<AppLanguage, 3>();

// These bounds are applied in load() only; setTextScale() does not use them.
constexpr double kMinTextScale = 0.85;
constexpr double kMaxTextScale = 1.6;

const QString kAutostartFile = u"velto.desktop"_s;
const QString kDevelopmentSuite = u"app.velto.development"_s;

namespace Key {
const QString appearance = u"appearance"_s;
const QString palette = u"palette"_s;
const QString grain = u"grain"_s;
const QString editorFont = u"editorFont"_s;
const QString arabicFont = u"arabicFont"_s;
const QString textScale = u"textScale"_s;
// Kept as first stored, when the tray icon was a menu bar item.
const QString showInTray = u"showInMenuBar"_s;
const QString stayAwakeWhileSharing = u"stayAwakeWhileSharing"_s;
const QString spellCheck = u"spellCheck"_s;
const QString autoCorrect = u"autoCorrect"_s;
const QString smartPunctuation = u"smartPunctuation"_s;
// Kept as first stored.
const QString syncWithCloud = u"syncWithICloud"_s;
const QString language = u"appLanguage"_s;
const QString reduceMotion = u"reduceMotion"_s;
} // namespace Key

// Desktop entries unescape "\\" in strings, then the Exec field takes a quoted argument.
QString execArgument(const QString& path)
{
    QString quoted;
    for (const QChar c : path) {
        // Each of these gets two backslashes before it: reading the entry's string halves them to
        // one, which then escapes the character inside the quotes. So a$b is written as a\\$b
        // within the quotes, read as a\$b and run as a$b. A backslash itself ends up as four,
        // since it has to survive both rounds: four, then two, then one.
        if (c == u'"' || c == u'`' || c == u'$')
            quoted += u"\\\\"_s;
        else if (c == u'\\')
            quoted += u"\\\\\\"_s;
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

} // namespace

std::span<const AppearanceMode> AppearanceModes::allCases()
{
    return kAppearances;
}
QString AppearanceModes::toString(AppearanceMode mode)
{
    return kAppearanceNames[std::size_t(mode)].toString();
}
std::optional<AppearanceMode> AppearanceModes::fromString(QStringView name)
{
    return EnumNames::lookup<AppearanceMode>(kAppearanceNames, name);
}
QString AppearanceModes::title(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::system:
        return QCoreApplication::translate("AppearanceMode", "Automatic");
    case AppearanceMode::light:
        return QCoreApplication::translate("AppearanceMode", "Light");
    case AppearanceMode::dark:
        return QCoreApplication::translate("AppearanceMode", "Dark");
    }
    return {};
}

std::span<const AppLanguage> AppLanguages::allCases()
{
    return kLanguages;
}
QString AppLanguages::toString(AppLanguage language)
{
    return kLanguageNames[std::size_t(language)].toString();
}
std::optional<AppLanguage> AppLanguages::fromString(QStringView name)
{
    return EnumNames::lookup<AppLanguage>(kLanguageNames, name);
}
QString AppLanguages::title(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system:
        return QCoreApplication::translate("AppLanguage", "System");
    case AppLanguage::english:
        return u"English"_s;
    case AppLanguage::arabic:
        return u"العربية"_s;
    }
    return {};
}
// A fixed choice gives its own code, while system is worked out from the desktop at each call. The
// result is "en" or "ar" and nothing else, which isRTL() and applyLanguage() rely on when they
// compare with "ar".
QString AppLanguages::code(AppLanguage language)
{
    switch (language) {
    case AppLanguage::english:
        return u"en"_s;
    case AppLanguage::arabic:
        return u"ar"_s;
    case AppLanguage::system:
        break;
    }
    // The first of the desktop's languages we have an interface in.
    for (const QString& tag : QLocale::system().uiLanguages()) {
        // Keeps the language part whichever separator the tag uses: "ar-EG" and "ar_EG" both give
        // "ar". With a desktop list of de-DE, ar-EG, en-US the German is passed over and Arabic
        // wins; a list of only de-DE ends in the English below.
        const QString language = tag.section(u'-', 0, 0).section(u'_', 0, 0).toLower();
        if (language == u"ar" || language == u"en")
            return language;
    }
    return u"en"_s;
}
bool AppLanguages::isRTL(AppLanguage language)
{
    return code(language) == u"ar";
}

Preferences::Preferences(std::unique_ptr<QSettings> settings, QString autostartFolder, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_autostartFolder(std::move(autostartFolder))
{
    // Settings hold where the library lives and what is shared: the owner's only.
    if (m_settings->format() == QSettings::IniFormat || m_settings->format() == QSettings::NativeFormat) {
        const QString file = m_settings->fileName();
        if (!file.isEmpty() && FileIO::makeFolders(QFileInfo(file).absolutePath()))
            FileIO::makePrivateFile(file);
        if (!file.isEmpty()) {
            // Only settings kept in a file get a writer. Without one, writeSoon() does nothing and
            // QSettings saves by itself, or by sync() in writeNow().
            m_writer = std::make_unique<SettingsWriter>(file, m_settings->format());
            m_settings->installEventFilter(this);
        }
    }
    // Must come before load(), which falls back to these defaults for whatever is not stored.
    registerDefaults();
    load();
}

Preferences::~Preferences()
{
    if (!m_writer)
        return;
    // From here on the settings belong to the writer, so their events must no longer come to this
    // object, which is being destroyed.
    m_settings->removeEventFilter(this);
    // Whatever changed without a write asked for goes with the settings' own last write.
    m_writer->retire(std::move(m_settings));
}

// After a change QSettings posts itself an UpdateRequest and would answer it by syncing its file
// on this thread. Catching the event sends the values to the writer instead, and returning true
// keeps QSettings from seeing it.
bool Preferences::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_settings.get() && event->type() == QEvent::UpdateRequest) {
        writeSoon();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void Preferences::store(const QString& key, const QVariant& value)
{
    // Changes the values in memory only; the file follows through writeSoon().
    m_settings->setValue(key, value);
    writeSoon();
}

void Preferences::forget(const QString& key)
{
    m_settings->remove(key);
    writeSoon();
}

void Preferences::writeSoon()
{
    if (!m_writer)
        return;
    // The whole set is copied, not just the key that changed, so each write is complete in itself
    // and a forgotten key is simply missing from it. The copy also means that the writer need not
    // touch m_settings, which stays with this thread.
    QVariantMap values;
    for (const QString& key : m_settings->allKeys())
        values.insert(key, m_settings->value(key));
    m_writer->write(std::move(values));
}

// True when the values reached the settings' storage as far as the writer, or QSettings itself
// when there is none, can tell.
bool Preferences::writeNow()
{
    if (!m_writer) {
        m_settings->sync();
        return m_settings->status() == QSettings::NoError;
    }
    // Queues the present values first, so that the flush covers changes made without a write asked
    // for.
    writeSoon();
    return m_writer->flush();
}

// Three cases: no data switch gives the user's own settings; a switch with an empty path gives a
// development set in the usual place; a path gives an INI file inside that folder.
std::unique_ptr<QSettings> Preferences::chooseSettings(const RunSwitches& switches)
{
    if (!switches.data)
        return std::make_unique<QSettings>(u"Velto"_s, u"Velto"_s);
    // Development runs keep their settings beside their data, never in the user's own.
    const QString& data = *switches.data;
    auto settings = data.isEmpty()
        ? std::make_unique<QSettings>(u"Velto"_s, kDevelopmentSuite)
        : std::make_unique<QSettings>(QDir(data).filePath(kDevelopmentSuite + u".conf"_s), QSettings::IniFormat);
    // Starts such a run from the defaults, whatever an earlier one stored. It is reached only with
    // a data switch, so the user's own settings are not cleared.
    if (switches.shots)
        settings->clear();
    return settings;
}

QString Preferences::defaultAutostartFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(u"autostart"_s);
}

void Preferences::registerDefaults()
{
    // These stay in memory and are not written to the settings. The language and reduceMotion have
    // no entry: a missing language reads as an empty text, which load() takes as system, and a
    // missing reduceMotion reads as false.
    m_defaults = {
        {Key::appearance, u"system"_s},
        {Key::palette, u"graphite"_s},
        {Key::grain, u"soft"_s},
        {Key::editorFont, u"shantell"_s},
        {Key::arabicFont, u"marhey"_s},
        {Key::textScale, 1.0},
        {Key::showInTray, true},
        {Key::stayAwakeWhileSharing, true},
        {Key::spellCheck, true},
        {Key::autoCorrect, true},
        {Key::smartPunctuation, true},
        {Key::syncWithCloud, false},
    };
}

QVariant Preferences::value(const QString& key) const
{
    // A stored value wins even when it makes no sense; it is the reader, such as readBool() or
    // value_or() in load(), that turns it down.
    if (m_settings->contains(key))
        return m_settings->value(key);
    return m_defaults.value(key);
}

// The type depends on where the value came from: one set in this run keeps its own type, while one
// read from an INI file arrives as text.
bool Preferences::readBool(const QString& key) const
{
    const QVariant stored = value(key);
    const bool fallback = m_defaults.value(key, false).toBool();
    switch (stored.typeId()) {
    case QMetaType::Bool:
        return stored.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return stored.toDouble() != 0;
    case QMetaType::QString: {
        // Settings files store booleans as words.
        const QString text = stored.toString();
        if (text == u"true")
            return true;
        if (text == u"false")
            return false;
        // Numbers as text count too: "1" is true and "0" false. Other words, "yes" or "TRUE" among
        // them, as the comparisons above are exact, give the key's default.
        bool ok = false;
        const double number = text.toDouble(&ok);
        return ok ? number != 0 : fallback;
    }
    default:
        return fallback;
    }
}

// Fills the fields directly rather than through the setters, so nothing is written back and no
// change signal is sent. An unknown word in the settings falls back to a default instead of
// failing.
void Preferences::load()
{
    m_appearance = AppearanceModes::fromString(value(Key::appearance).toString()).value_or(AppearanceMode::system);
    m_editorFont = EditorFonts::fromString(value(Key::editorFont).toString()).value_or(EditorFont::shantell);
    m_arabicFont = ArabicFonts::fromString(value(Key::arabicFont).toString()).value_or(ArabicFont::marhey);
    const QString language = value(Key::language).toString();
    m_language = language == u"english" ? AppLanguage::english
        : language == u"arabic"         ? AppLanguage::arabic
                                        : AppLanguage::system;
    // Stays as it is for the whole run: applyLanguage() installs this language, and setLanguage()
    // compares with it to tell whether a relaunch is needed.
    m_launchedLanguage = m_language;
    m_palette = PaletteNames::fromString(value(Key::palette).toString()).value_or(PaletteName::graphite);
    const QString grain = value(Key::grain).toString();
    m_grain = grain == u"none" ? Grain::none : grain == u"rich" ? Grain::rich : Grain::soft;
    Theme::setPalette(m_palette);
    Theme::setGrain(m_grain);

    // Anything that is not a number reads as 0, and so as the smallest size.
    const double scale = value(Key::textScale).toDouble();
    // A stored 3.0 becomes 1.6 and 0.5 becomes 0.85, while 1.2 stays. The clamped value is not
    // stored again.
    m_textScale = std::clamp(scale, kMinTextScale, kMaxTextScale);

    m_showInTray = readBool(Key::showInTray);
    m_spellCheck = readBool(Key::spellCheck);
    m_autoCorrect = readBool(Key::autoCorrect);
    m_smartPunctuation = readBool(Key::smartPunctuation);
    m_syncWithCloud = readBool(Key::syncWithCloud);
    m_stayAwakeWhileSharing = readBool(Key::stayAwakeWhileSharing);
    m_reduceMotion = readBool(Key::reduceMotion);

    // Taken from the disk rather than the settings, so an entry removed outside the application
    // shows as off at the next start.
    m_launchAtLogin = autostartEnabled();

    Theme::setEditorFont(m_editorFont);
    Theme::setArabic(m_arabicFont);
    BundledFonts::registerFonts();
    Theme::setScale(m_textScale);
}

void Preferences::write(const QString& key, const QVariant& value)
{
    store(key, value);
}

// Choosing the present mode again still writes and applies it, but sends no signal.
void Preferences::setAppearance(AppearanceMode mode)
{
    const bool changed = mode != m_appearance;
    m_appearance = mode;
    write(Key::appearance, AppearanceModes::toString(mode));
    applyAppearance();
    if (changed)
        Q_EMIT appearanceChanged();
}

void Preferences::setLanguage(AppLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    write(Key::language, AppLanguages::toString(language));
    Q_EMIT languageChanged();
    // Compared with the language of this run, not with the previous choice: in a run started in
    // English, choosing Arabic asks for a relaunch and going back to English withdraws it.
    const bool needs = m_language != m_launchedLanguage;
    if (needs != m_needsRelaunch) {
        m_needsRelaunch = needs;
        Q_EMIT needsRelaunchChanged();
    }
}

void Preferences::setPalette(PaletteName palette)
{
    if (palette == m_palette)
        return;
    m_palette = palette;
    write(Key::palette, PaletteNames::toString(palette));
    // Lives until the function returns, so Theme's listeners are told only after both signals
    // below have been handled.
    const Theme::HeldNotification later;
    Theme::setPalette(palette);
    Q_EMIT paletteChanged();
    themeDidChange();
}

void Preferences::setGrain(Grain grain)
{
    if (grain == m_grain)
        return;
    m_grain = grain;
    write(Key::grain, Grains::toString(grain));
    const Theme::HeldNotification later;
    Theme::setGrain(grain);
    Q_EMIT grainChanged();
    themeDidChange();
}

// Called for a palette or a grain, which change colours and surfaces. The fonts and the text scale
// leave the version alone and send typographyWritten instead.
void Preferences::themeDidChange()
{
    ++m_themeVersion;
    Q_EMIT themeVersionChanged();
    // The callers hold Theme's notification until here, so its listeners read the new version.
}

void Preferences::setEditorFont(EditorFont face)
{
    // Compared before the field is overwritten. The same face chosen again is still written and
    // still sends typographyWritten; only editorFontChanged is left out.
    const bool changed = face != m_editorFont;
    m_editorFont = face;
    write(Key::editorFont, EditorFonts::toString(face));
    // Heard once the editors have applied the typography.
    const Theme::HeldNotification later;
    Theme::setEditorFont(face);
    if (changed)
        Q_EMIT editorFontChanged();
    Q_EMIT typographyWritten();
}

void Preferences::setArabicFont(ArabicFont face)
{
    const bool changed = face != m_arabicFont;
    m_arabicFont = face;
    write(Key::arabicFont, ArabicFonts::toString(face));
    // Heard once the editors have applied the typography.
    const Theme::HeldNotification later;
    Theme::setArabic(face);
    if (changed)
        Q_EMIT arabicFontChanged();
    Q_EMIT typographyWritten();
}

void Preferences::setTextScale(double scale)
{
    const bool changed = scale != m_textScale;
    // Kept as given until the next start reads it back within range.
    m_textScale = scale;
    write(Key::textScale, scale);
    // A scale of 2.0 is thus kept and stored as 2.0 in this run and read as 1.6 in the next.
    // Unlike the font setters, this one does not set Theme itself; listeners hear of the new scale
    // through the signals.
    if (changed)
        Q_EMIT textScaleChanged();
    Q_EMIT typographyWritten();
}

// The shared path of the switches: `field` is the member to set and `changed` the signal to send,
// or null for a switch that has none. Turning on what is already on writes the key again but sends
// nothing.
void Preferences::setBool(bool& field, bool on, const QString& key, void (Preferences::*changed)())
{
    const bool differs = field != on;
    field = on;
    write(key, on);
    if (differs && changed)
        Q_EMIT(this->*changed)();
}

void Preferences::setShowInTray(bool on)
{
    setBool(m_showInTray, on, Key::showInTray, &Preferences::showInTrayChanged);
}

void Preferences::setSpellCheck(bool on)
{
    setBool(m_spellCheck, on, Key::spellCheck, &Preferences::spellCheckChanged);
    // Sent even when the value stayed the same, unlike the change signal inside setBool().
    Q_EMIT editorOptionsWritten();
}

void Preferences::setAutoCorrect(bool on)
{
    setBool(m_autoCorrect, on, Key::autoCorrect, &Preferences::autoCorrectChanged);
    Q_EMIT editorOptionsWritten();
}

void Preferences::setSmartPunctuation(bool on)
{
    setBool(m_smartPunctuation, on, Key::smartPunctuation, &Preferences::smartPunctuationChanged);
    Q_EMIT editorOptionsWritten();
}

void Preferences::setSyncWithCloud(bool on)
{
    setBool(m_syncWithCloud, on, Key::syncWithCloud, &Preferences::syncWithCloudChanged);
}

void Preferences::setStayAwakeWhileSharing(bool on)
{
    setBool(m_stayAwakeWhileSharing, on, Key::stayAwakeWhileSharing, &Preferences::stayAwakeWhileSharingChanged);
    Q_EMIT stayAwakeWritten();
}

void Preferences::setReduceMotion(bool on)
{
    // No signal is passed, so nobody is told of the change; the new value is there for whoever
    // reads it next.
    setBool(m_reduceMotion, on, Key::reduceMotion, nullptr);
}

void Preferences::applyAppearance()
{
    // Made once, at the first call, and owned by this object. When desktopPrefersDark is set, it
    // answers for the desktop and nothing is watched.
    if (!m_schemeWatcher && !desktopPrefersDark)
        m_schemeWatcher = new DesktopSchemeWatcher(
            [this] {
                // A change on the desktop matters only while the user follows it; a fixed light or
                // dark choice stays.
                if (m_appearance == AppearanceMode::system)
                    applyAppearance();
            },
            this);
    switch (m_appearance) {
    case AppearanceMode::light:
        Appearance::apply(false);
        break;
    case AppearanceMode::dark:
        Appearance::apply(true);
        break;
    case AppearanceMode::system: {
        // The sources in order of preference: the function set from outside, an answer already
        // asked for at start, then asking the desktop now.
        std::optional<bool> dark;
        if (desktopPrefersDark)
            dark = desktopPrefersDark();
        else if (m_earlyDesktop.valid())
            dark = m_earlyDesktop.get();
        else
            dark = Appearance::desktopPrefersDark();
        // A desktop that gives no answer counts as light.
        Appearance::apply(dark.value_or(false));
        break;
    }
    }
}

// Joins the interface's language to the desktop's region, so numbers and dates follow where the
// user is: "ar" on an Egyptian desktop gives ar_EG, and "en" on a German one en_DE. A desktop
// without a region counts as US.
QLocale AppLanguages::locale(const QString& code, const QLocale& system)
{
    const QLocale::Territory territory = system.territory();
    const QString region = territory == QLocale::AnyTerritory ? u"US"_s : QLocale::territoryToCode(territory);
    const QLocale wanted(code + u'_' + region);
    // Qt does not fail on a pair it lacks but quietly picks another region, so the region has to
    // be compared to find out.
    if (wanted.territory() == QLocale::codeToTerritory(region))
        return wanted;
    // Qt knows the language with no such region (there is no Arabic of the
    // United States) and would give the language's own main country instead,
    // Egypt for Arabic. The nearest is the language with no region of its
    // own: "world" Arabic, where Qt has it.
    const QLocale world(QLocale(code).language(), QLocale::World);
    if (world.territory() == QLocale::World)
        return world;
    return wanted;
}

void Preferences::applyLanguage()
{
    // Uses the launched language rather than m_language, so that an interface already built in one
    // language is not half switched to another.
    const QString code = AppLanguages::code(m_launchedLanguage);
    const bool rtl = code == u"ar";
    Theme::setDefaultRTL(rtl);
    // Counted texts ("%Ln notes") and numbers written with %L take their
    // digits from the default locale: the interface's, not the desktop's.
    QLocale::setDefault(AppLanguages::locale(code, QLocale::system()));
    if (!rtl) {
        // English needs a file only for the singular and plural of counted texts.
        auto ours = new QTranslator(this);
        // A translator that found no file is not installed, and the texts written in the code are
        // shown.
        if (ours->load(u":/i18n/velto_en.qm"_s))
            QCoreApplication::installTranslator(ours);
    }
    if (rtl) {
        // Qt's own texts for the standard dialogs, then ours, which the last
        // installed goes first: where both have a text (a key's name, a
        // dialog's button), ours is the one shown. A missing file leaves English.
        auto qt = new QTranslator(this);
        if (qt->load(u"qtbase_ar"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(qt);
        auto ours = new QTranslator(this);
        if (ours->load(u":/i18n/velto_ar.qm"_s))
            QCoreApplication::installTranslator(ours);
    }
    // Layout direction belongs to a GUI application; under a plain QCoreApplication, or with none,
    // the cast gives null and this is skipped.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
}

// Passes the new choice on the command line, as --language ar for Arabic. Following the desktop
// needs no argument.
QStringList Preferences::relaunchArguments() const
{
    if (m_language == AppLanguage::system)
        return {};
    return {u"--language"_s, AppLanguages::code(m_language)};
}

void Preferences::relaunch()
{
    const QString program = QCoreApplication::applicationFilePath();
    // A failed start still ends this instance, as the user asked to leave it.
    if (startDetached)
        startDetached(program, relaunchArguments());
    else
        QProcess::startDetached(program, relaunchArguments());
    // Without a quit function of its own, the quit is queued: it runs from the event loop after
    // the caller, perhaps a button's handler, has returned.
    if (quit)
        quit();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

QString Preferences::autostartPath() const
{
    return QDir(m_autostartFolder).filePath(kAutostartFile);
}

// The file's presence is the whole answer; what is in it is not read.
bool Preferences::autostartEnabled() const
{
    return QFile::exists(autostartPath());
}

bool Preferences::setAutostart(bool on)
{
    // An entry that is already missing counts as success, so turning off twice is no error.
    if (!on)
        return !QFile::exists(autostartPath()) || QFile::remove(autostartPath());
    if (!FileIO::makeFolders(m_autostartFolder))
        return false;
    // Whole or not there, without waiting for the disk on the main thread: a
    // lost entry costs one start at login, which the switch shows.
    QTemporaryFile file(QDir(m_autostartFolder).filePath(u".velto-autostart-XXXXXX"_s));
    if (!file.open())
        return false;
    const QByteArray entry = (u"[Desktop Entry]\nType=Application\nName=Velto\nExec="_s
        + execArgument(QCoreApplication::applicationFilePath()) + u"\nX-GNOME-Autostart-enabled=true\n"_s)
                                 .toUtf8();
    // A short write, as on a full disk, ends here. The temporary file still removes itself, so no
    // partial entry is left.
    if (file.write(entry) != entry.size() || !file.flush())
        return false;
    // From here the file must outlive this object, as it is about to become the entry; a failure
    // below therefore has to remove it by hand.
    file.setAutoRemove(false);
    file.close();
    // The temporary file was made in the autostart folder itself, so the rename stays on one file
    // system and replaces an older entry in a single step. Its permissions are set before that, so
    // the entry appears with them already in place.
    if (!FileIO::makePrivateFile(file.fileName())
        || std::rename(
               QFile::encodeName(file.fileName()).constData(), QFile::encodeName(autostartPath()).constData())
            != 0) {
        QFile::remove(file.fileName());
        return false;
    }
    return true;
}

void Preferences::setLaunchAtLogin(bool on)
{
    if (on == m_launchAtLogin)
        return;
    // The field follows only once the disk has changed, so it keeps telling what is really there.
    if (setAutostart(on)) {
        m_launchAtLogin = on;
        Q_EMIT launchAtLoginChanged();
        return;
    }
    // Put the entry back as it was, once; a second refusal leaves it there.
    setAutostart(m_launchAtLogin);
    // Reached with m_launchAtLogin still at its old value, which is what the signal below makes
    // the switch read again.
    m_launchAtLoginError
        = tr("Could not change this. Check that your autostart folder can be written and try again.");
    Q_EMIT launchAtLoginErrorChanged();
    // The switch that asked shows the kept value again.
    Q_EMIT launchAtLoginChanged();
}

} // namespace velto
