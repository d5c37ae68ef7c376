#pragma once

#include "app/Model/RunSwitches.h"

#include "core/Palette.h"
#include "core/Theme.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>

class QSettings;

namespace velto {

class SettingsWriter;

enum class AppearanceMode { system, light, dark };

namespace AppearanceModes {
std::span<const AppearanceMode> allCases();
QString toString(AppearanceMode mode);
std::optional<AppearanceMode> fromString(QStringView name);
QString title(AppearanceMode mode);
} // namespace AppearanceModes

enum class AppLanguage { system, english, arabic };

namespace AppLanguages {
std::span<const AppLanguage> allCases();
QString toString(AppLanguage language);
std::optional<AppLanguage> fromString(QStringView name);
QString title(AppLanguage language);
// "en" or "ar"; the system choice resolves through the desktop's languages.
QString code(AppLanguage language);
// The interface reads right to left exactly when it is in Arabic.
bool isRTL(AppLanguage language);
// The locale texts of the interface language code are written in: that
// language with the desktop's region, e.g. en_DE; region US when the
// desktop's locale has none. A pairing Qt does not know (ar_US) gives the
// language's world form (ar_001), not another country's.
QLocale locale(const QString& code, const QLocale& system);
} // namespace AppLanguages

// Every user setting, written through to the settings file on each set and
// read back with fallbacks. Main thread only. Observable state changes emit
// their signal only when the value really changed; the write-through steps of
// some setters run on every set.
class Preferences final : public QObject {
    Q_OBJECT

public:
    // Reads everything from `settings`. Launch at login is an XDG autostart
    // entry in `autostartFolder`.
    Preferences(std::unique_ptr<QSettings> settings, QString autostartFolder, QObject* parent = nullptr);
    ~Preferences() override;

    // app.velto.development.conf in the run's data folder when it names one
    // (wiped first for screenshots), else the user's own settings file.
    static std::unique_ptr<QSettings> chooseSettings(const RunSwitches& switches);
    // $XDG_CONFIG_HOME/autostart.
    static QString defaultAutostartFolder();

    // The settings file, also used for the application's own keys ("reopenNote",
    // "cloudFolder", "iCloudLibraryRoot"): read them here, and change them
    // through store() and forget(), which have them written.
    QSettings& settings() const { return *m_settings; }
    // A stored value, else the registered default of the key.
    QVariant value(const QString& key) const;
    // Keeps a value of the application's own in the settings; the file is
    // written soon, on a thread of its own, never the main thread.
    void store(const QString& key, const QVariant& value);
    void forget(const QString& key);
    // The settings were changed some other way: they are written soon too.
    void writeSoon();
    // Writes what the settings hold now and waits until it is written, as
    // the application is about to leave; false when the file could not be written.
    bool writeNow();

    AppearanceMode appearance() const { return m_appearance; }
    void setAppearance(AppearanceMode mode);
    AppLanguage language() const { return m_language; }
    void setLanguage(AppLanguage language);
    AppLanguage launchedLanguage() const { return m_launchedLanguage; }
    bool needsRelaunch() const { return m_needsRelaunch; }
    PaletteName palette() const { return m_palette; }
    void setPalette(PaletteName palette);
    Grain grain() const { return m_grain; }
    void setGrain(Grain grain);
    EditorFont editorFont() const { return m_editorFont; }
    void setEditorFont(EditorFont face);
    ArabicFont arabicFont() const { return m_arabicFont; }
    void setArabicFont(ArabicFont face);
    double textScale() const { return m_textScale; }
    void setTextScale(double scale);
    bool showInTray() const { return m_showInTray; }
    void setShowInTray(bool on);
    bool spellCheck() const { return m_spellCheck; }
    void setSpellCheck(bool on);
    bool autoCorrect() const { return m_autoCorrect; }
    void setAutoCorrect(bool on);
    bool smartPunctuation() const { return m_smartPunctuation; }
    void setSmartPunctuation(bool on);
    bool syncWithCloud() const { return m_syncWithCloud; }
    void setSyncWithCloud(bool on);
    bool stayAwakeWhileSharing() const { return m_stayAwakeWhileSharing; }
    void setStayAwakeWhileSharing(bool on);
    // Animations are cut short everywhere while this is on.
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool on);
    bool launchAtLogin() const { return m_launchAtLogin; }
    void setLaunchAtLogin(bool on);
    std::optional<QString> launchAtLoginError() const { return m_launchAtLoginError; }
    // Counts palette and grain changes.
    int themeVersion() const { return m_themeVersion; }

    // Applies the light, dark or desktop-following look to the whole application.
    void applyAppearance();
    // Installs the translation of the launch language and its layout direction.
    void applyLanguage();
    // Starts this executable again and quits this instance.
    void relaunch();
    // What a relaunch passes to the new instance: the chosen language, if any.
    QStringList relaunchArguments() const;

    // How a relaunch starts the new instance and ends this one; tests replace them.
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
    std::function<void()> quit;
    // The desktop's colour-scheme preference for the automatic appearance.
    std::function<std::optional<bool>()> desktopPrefersDark;
    // The desktop's preference asked for at launch: the first look that
    // follows the desktop takes it instead of asking again.
    void takeEarlyDesktopAnswer(std::future<std::optional<bool>> answer)
    {
        m_earlyDesktop = std::move(answer);
    }

Q_SIGNALS:
    void appearanceChanged();
    void languageChanged();
    void needsRelaunchChanged();
    void paletteChanged();
    void grainChanged();
    void editorFontChanged();
    void arabicFontChanged();
    void textScaleChanged();
    void showInTrayChanged();
    void spellCheckChanged();
    void autoCorrectChanged();
    void smartPunctuationChanged();
    void syncWithCloudChanged();
    void stayAwakeWhileSharingChanged();
    void launchAtLoginChanged();
    void launchAtLoginErrorChanged();
    // On every write of a font or the text scale, equal or not, so that
    // editors apply the typography again.
    void typographyWritten();
    // After the theme version moved and before Theme's listeners hear of it.
    void themeVersionChanged();
    // On every write of spelling, correction or punctuation.
    void editorOptionsWritten();
    // On every write of keeping awake while sharing.
    void stayAwakeWritten();

protected:
    // The settings object would write its file on the main thread whenever it
    // changed: its writes go to the writer instead.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void registerDefaults();
    void load();
    void write(const QString& key, const QVariant& value);
    bool readBool(const QString& key) const;
    void themeDidChange();
    void setBool(bool& field, bool on, const QString& key, void (Preferences::*changed)());

    // Launch at login through the autostart entry.
    QString autostartPath() const;
    bool autostartEnabled() const;
    bool setAutostart(bool on);

    std::unique_ptr<QSettings> m_settings;
    // None for settings that are not a file of ours.
    std::unique_ptr<SettingsWriter> m_writer;
    QObject* m_schemeWatcher = nullptr;
    std::future<std::optional<bool>> m_earlyDesktop;
    QString m_autostartFolder;
    QVariantHash m_defaults;

    AppearanceMode m_appearance = AppearanceMode::system;
    AppLanguage m_language = AppLanguage::system;
    bool m_needsRelaunch = false;
    AppLanguage m_launchedLanguage = AppLanguage::system;
    PaletteName m_palette = PaletteName::graphite;
    Grain m_grain = Grain::soft;
    EditorFont m_editorFont = EditorFont::shantell;
    ArabicFont m_arabicFont = ArabicFont::marhey;
    double m_textScale = 1.0;
    bool m_showInTray = true;
    bool m_spellCheck = true;
    bool m_autoCorrect = true;
    bool m_smartPunctuation = true;
    bool m_syncWithCloud = false;
    bool m_stayAwakeWhileSharing = true;
    bool m_reduceMotion = false;
    bool m_launchAtLogin = false;
    std::optional<QString> m_launchAtLoginError;
    int m_themeVersion = 0;
};

} // namespace velto
