#pragma once

#include "app/Kit/Motion.h"
#include "app/Model/Preferences.h"
#include "core/Palette.h"
#include "core/Theme.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <span>

class QLabel;
class QScrollArea;
class QSettings;
class QVBoxLayout;

namespace velto {

class Application;
struct KitServices;
class ElidedLabel;
class VeltoButton;
class VeltoToggle;

// What the Updates card drives. This build has no update feed, so the
// application passes none and the card is left out.
class UpdateControls {
public:
    virtual ~UpdateControls() = default;
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    virtual bool canCheck() const = 0;
    virtual void checkNow() = 0;
    // Called when canCheck() changes.
    std::function<void()> onCanCheckChange;
};

enum class SettingsSection { general, appearance, typography, storage, about };

namespace SettingsSections {
std::span<const SettingsSection> allCases();
QString toString(SettingsSection section);
std::optional<SettingsSection> fromString(QStringView name);
QString title(SettingsSection section);
QString symbol(SettingsSection section);
} // namespace SettingsSections

// A titled panel of the settings pane; its content goes into content().
class SettingsCard final : public QWidget {
public:
    explicit SettingsCard(const QString& title = {}, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return m_content; }
    QWidget* panel() const { return m_panel; }

private:
    QWidget* m_panel;
    QVBoxLayout* m_content;
};

// A title, an optional detail line shown as given, and a trailing control.
class SettingsRow final : public QWidget {
public:
    SettingsRow(const QString& title, std::optional<QString> detail, QWidget* trailing, QWidget* parent = nullptr);
    void setDetail(const QString& detail);
    ElidedLabel* detail() const { return m_detail; }

private:
    ElidedLabel* m_detail = nullptr;
};

// A 1-point separator between rows of one card.
class Hairline final : public QWidget {
public:
    explicit Hairline(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The settings window: a rail of sections and a scrolling pane of cards.
// Main thread only. The shell makes it and puts it in its settings window.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    // Its widgets find kit through the window's menu host.
    SettingsView(
        Application& app, KitServices& kit, UpdateControls* updater = nullptr, QWidget* parent = nullptr);
    ~SettingsView() override;

    // The remembered section: general when the key is missing or names none.
    static SettingsSection stored(const QSettings& settings);
    // Shown, else the initial one, else the remembered one.
    static SettingsSection resolve(std::optional<SettingsSection> shown, std::optional<SettingsSection> initial,
        SettingsSection stored);

    SettingsSection current() const;
    // What a rail item does: shows the section and remembers it.
    void choose(SettingsSection section);
    // Shows the section for as long as this view lives, not remembered: what
    // About in the Help menu does.
    void open(SettingsSection section);
    // As the settings open: on the section chosen last, the keyboard on its tab.
    void reopen();
    QWidget* sectionView() const { return m_section; }
    QAbstractButton* railItem(SettingsSection section) const;

    static constexpr QLatin1StringView sectionKey {"settingsSection"};
    static constexpr int windowWidth = 720;
    static constexpr int minimumWindowHeight = 600;
    static constexpr int railWidth = 184;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showSection(bool animated);
    QWidget* makeSection(SettingsSection section);

    Application& m_app;
    UpdateControls* m_updater;
    std::optional<SettingsSection> m_shown;
    std::optional<SettingsSection> m_initial;
    QList<QAbstractButton*> m_rail;
    QScrollArea* m_pane = nullptr;
    QWidget* m_column = nullptr;
    ElidedLabel* m_title = nullptr;
    QWidget* m_section = nullptr;
    std::optional<SettingsSection> m_built;
    Tween m_enter {this, 1};
};

class GeneralSettings final : public QWidget {
    Q_OBJECT

public:
    GeneralSettings(Application& app, UpdateControls* updater, QWidget* parent = nullptr);
    // The application's version, else "1.0.0".
    static QString versionText();
    QWidget* restartButton() const { return m_restart; }
    VeltoToggle* loginToggle() const { return m_login; }

private:
    void follow();

    Application& m_app;
    QWidget* m_restart = nullptr;
    VeltoToggle* m_login = nullptr;
    QLabel* m_loginError = nullptr;
    Tween m_restartShown {this, 0};
};

class AppearanceSettings final : public QWidget {
    Q_OBJECT

public:
    explicit AppearanceSettings(Preferences& prefs, QWidget* parent = nullptr);
};

// The text-size slider: a track, its filled part and a knob, snapping to
// its step.
class VeltoSlider final : public QWidget {
    Q_OBJECT

public:
    VeltoSlider(double value, double lo, double hi, double step, QWidget* parent = nullptr);
    double value() const { return m_value; }
    void setValue(double value);
    double minimum() const { return m_lo; }
    double maximum() const { return m_hi; }
    double step() const { return m_step; }
    // Sets a value clamped to the range and tells onChange, as a drag does.
    void propose(double value);
    // Called with each new value from a drag or a step.
    std::function<void(double)> onChange;

    // The value under the pointer `x` points from the leading edge of a
    // slider `width` wide, on the step grid, to two decimals.
    static double dragValue(qreal x, qreal width, double lo, double hi, double step);
    // One step up or down from value, clamped, to two decimals.
    static double stepped(double value, bool up, double lo, double hi, double step);
    // The knob's leading edge.
    static qreal knobOffset(double value, qreal width, double lo, double hi);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void dragTo(qreal x);

    double m_value;
    double m_lo;
    double m_hi;
    double m_step;
};

class TypographySettings final : public QWidget {
    Q_OBJECT

public:
    explicit TypographySettings(Preferences& prefs, QWidget* parent = nullptr);
    VeltoSlider* slider() const { return m_slider; }

private:
    VeltoSlider* m_slider = nullptr;
};

class StorageSettings final : public QWidget {
    Q_OBJECT

public:
    explicit StorageSettings(Application& app, QWidget* parent = nullptr);

    // How the cloud-folder switch looks.
    struct Switch {
        bool enabled = true;
        // The library is being moved: the switch shows it and takes no clicks.
        bool moving = false;
        bool operator==(const Switch&) const = default;
    };
    static Switch cloudSwitch(bool available, bool on, bool moving);
    // Remembers the folder a sync client keeps in step and looks at it again.
    static void chooseCloudFolder(Application& app, const QString& folder);
    VeltoToggle* cloudToggle() const { return m_toggle; }

private:
    void follow();

    Application& m_app;
    SettingsRow* m_location = nullptr;
    SettingsRow* m_folder = nullptr;
    QAbstractButton* m_choose = nullptr;
    VeltoToggle* m_toggle = nullptr;
    QWidget* m_toggleHolder = nullptr;
    SettingsRow* m_backup = nullptr;
};

class AboutSettings final : public QWidget {
    Q_OBJECT

public:
    explicit AboutSettings(QWidget* parent = nullptr);
    struct Link {
        QString label;
        QString url;
        bool operator==(const Link&) const = default;
    };
    static QList<Link> links();
    static constexpr QLatin1StringView site {"https://velto.app"};
};

} // namespace velto
