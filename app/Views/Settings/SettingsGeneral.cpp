/*
 * Builds two settings pages: the general choices (language, tray, login, updates) and the about
 * card with its links. The general page writes choices to Preferences and takes changes back
 * through their signals, so what it shows follows the stored state. The restart button's
 * visibility is driven by m_restartShown, which tracks needsRelaunch(), while follow() refreshes
 * the login error. The about page is filled once in its constructor and shares only the version
 * text with the general page.
 */
#include "app/Views/Settings/SettingsView.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/BrandMark.h"
#include "app/Kit/ElidedLabel.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Panels.h"
#include "app/Kit/Pressable.h"
#include "app/Kit/SegmentedControl.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Model/Application.h"
#include "app/Model/Format.h"
#include "app/Views/Settings/SettingsInternal.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace velto {

// MARK: General

QString GeneralSettings::versionText()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? u"1.0.0"_s : version;
}

// The handlers hold app, its preferences and the updater by address, so all three must outlive the
// page. A null updater leaves out the whole Updates card.
GeneralSettings::GeneralSettings(Application& app, UpdateControls* updater, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
{
    Preferences& prefs = app.preferences();
    QVBoxLayout* cards = SettingsParts::column(this);

    auto* language = new SettingsCard(SettingsText::tr("Language"));
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    // Each language is named in itself, untranslated, so that its readers can find it whatever
    // language the window is in; only System is translated.
    auto* choice = new VeltoSegmented({{AppLanguages::toString(AppLanguage::system), SettingsText::tr("System")},
                                          {AppLanguages::toString(AppLanguage::english), u"English"_s},
                                          {AppLanguages::toString(AppLanguage::arabic), u"العربية"_s}},
        AppLanguages::toString(prefs.language()));
    // One combo box that says the chosen language (told so before anything
    // reads it); the card around it would only say "Language" once more.
    Accessible::setRole(choice, QAccessible::ComboBox);
    Accessible::setSeeThrough(language);
    choice->setAccessibleName(SettingsText::tr("Language"));
    choice->setObjectName(u"language"_s);
    // A value that names no known language is ignored. A change made elsewhere reaches the control
    // through languageChanged below.
    choice->onSelect = [&prefs](const QVariant& value) {
        if (const auto chosen = AppLanguages::fromString(value.toString()))
            prefs.setLanguage(*chosen);
    };
    connect(&prefs, &Preferences::languageChanged, choice,
        [choice, &prefs] { choice->setSelection(AppLanguages::toString(prefs.language())); });
    line->addWidget(choice);
    auto* restart = new VeltoButton(SettingsText::tr("Restart Now"), {VeltoButtonStyle::Kind::primary, 30, false});
    restart->setObjectName(u"restart"_s);
    connect(restart, &QAbstractButton::clicked, this, [this] { m_app.quitSequence().relaunchForLanguage(); });
    m_restart = restart;
    line->addWidget(restart);
    line->addStretch(1);
    language->content()->addLayout(line);
    cards->addWidget(language);

    auto* everyday = new SettingsCard(SettingsText::tr("Everyday"));
    everyday->content()->addWidget(SettingsParts::toggle(SettingsText::tr("Show Velto in the system tray"), prefs,
        &Preferences::showInTray, &Preferences::setShowInTray, &Preferences::showInTrayChanged));
    everyday->content()->addWidget(new Hairline);
    m_login = SettingsParts::toggle(SettingsText::tr("Open at login"), prefs, &Preferences::launchAtLogin,
        &Preferences::setLaunchAtLogin, &Preferences::launchAtLoginChanged);
    m_login->setObjectName(u"login"_s);
    everyday->content()->addWidget(m_login);
    m_loginError = new QLabel;
    m_loginError->setObjectName(u"loginError"_s);
    // Plain text keeps markup-like characters in an error message from being read as rich text.
    m_loginError->setTextFormat(Qt::PlainText);
    m_loginError->setWordWrap(true);
    m_loginError->setFont(Paint::systemFont(11.5));
    everyday->content()->addWidget(m_loginError);
    cards->addWidget(everyday);

    if (updater) {
        auto* updates = new SettingsCard(SettingsText::tr("Updates"));
        updates->setObjectName(u"updates"_s);
        auto* automatic = new VeltoToggle(SettingsText::tr("Check for updates automatically"), std::nullopt,
            updater->automaticallyChecks());
        automatic->onToggle = [updater](bool on) { updater->setAutomaticallyChecks(on); };
        updates->content()->addWidget(automatic);
        updates->content()->addWidget(new Hairline);
        auto* check = new VeltoButton(SettingsText::tr("Check Now"), {VeltoButtonStyle::Kind::quiet, 28, false});
        check->setEnabled(updater->canCheck());
        connect(check, &QAbstractButton::clicked, this, [updater] { updater->checkNow(); });
        // The updater keeps the callback below and may call it after the button is gone; the guard
        // is then null and nothing happens.
        QPointer<VeltoButton> guard(check);
        updater->onCanCheckChange = [guard, updater] {
            if (guard)
                guard->setEnabled(updater->canCheck());
        };
        updates->content()->addWidget(new SettingsRow(SettingsText::tr("Check for updates"), std::nullopt, check));
        cards->addWidget(updates);
    }

    // Set without animation, so a page opened while a restart is due shows the button at once.
    m_restartShown.jumpTo(prefs.needsRelaunch() ? 1 : 0);
    m_restartShown.onChange = [this] {
        Panels::fadeWhileMoving(m_restart, m_restartShown, 0.9);
        // The target counts as well as the value: a fade-in starts at value 0 with target 1 and
        // must already be visible, while a fade-out at 0.4 with target 0 stays visible until it
        // reaches 0.
        m_restart->setVisible(m_restartShown.value() > 0 || m_restartShown.target() > 0);
    };
    // jumpTo() ran before the callback was set, so the first state is applied by hand.
    m_restartShown.onChange();
    connect(&prefs, &Preferences::needsRelaunchChanged, this, [this, &prefs] {
        m_restartShown.animateTo(prefs.needsRelaunch() ? 1 : 0, Motion::unlessReduced(this, Motion::base));
        // Applied right away, so the button becomes visible as soon as the target is 1, without
        // waiting for the first step of the motion.
        m_restartShown.onChange();
    });
    connect(&prefs, &Preferences::launchAtLoginErrorChanged, this, &GeneralSettings::follow);
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, &GeneralSettings::follow);
    follow();
}

// Runs at construction, when the login error changes and when the theme does, since the label's
// colour is set explicitly. With no error the label is hidden and takes no room in the card.
void GeneralSettings::follow()
{
    const std::optional<QString> error = m_app.preferences().launchAtLoginError();
    m_loginError->setText(error.value_or(QString()));
    m_loginError->setVisible(error.has_value());
    Paint::setTextColor(m_loginError, Theme::inkTertiary());
}

// MARK: About

namespace {

// An underlined text link to the web site.
class AboutLink final : public QAbstractButton {
public:
    AboutLink(const AboutSettings::Link& link, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , m_url(link.url)
    {
        // Measured and drawn in the one face, so the whole word shows.
        setFont(face());
        setText(link.label);
        setAccessibleName(link.label);
        Accessible::setRole(this, QAccessible::Link);
        new PressableStyle(this, 0.96, 5);
        // sizeHint() measures text(), so this has to come after setText().
        setFixedSize(sizeHint());
        connect(this, &QAbstractButton::clicked, this, [this] {
            const QUrl url(m_url, QUrl::StrictMode);
            // A string without a scheme, such as a bare host name, can still parse as a valid
            // relative URL, so the scheme is tested too.
            if (url.isValid() && !url.scheme().isEmpty())
                QDesktopServices::openUrl(url);
        });
        connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(face());
        // Glyphs may reach past their advance (an italic v, a wide w): room for their ink too.
        const QRectF ink = metrics.boundingRect(text());
        // With an advance of 40 and ink from -1 to 42 the width is 42 + 1 = 43; with ink from 1 to
        // 39 it stays 40. The 2 added below leaves a point on each side, as the text is drawn
        // centred.
        const qreal width
            = std::max(metrics.horizontalAdvance(text()), ink.right()) - std::min<qreal>(0, ink.left());
        return {int(std::ceil(width)) + 2, int(std::ceil(metrics.height())) + 2};
    }
    static QFont face()
    {
        QFont font = Paint::systemFont(12.5, QFont::Medium);
        font.setUnderline(true);
        return font;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(face());
        painter.setPen(Theme::inkSecondary());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QString m_url;
};

} // namespace

QList<AboutSettings::Link> AboutSettings::links()
{
    // The first link shows the host alone but opens the whole base. The others append a path that
    // brings its own slash, so base is expected to end without one.
    const QString base = site;
    return {{QUrl(base).host(), base}, {SettingsText::tr("Privacy"), base + u"/privacy"_s}, {SettingsText::tr("Support"), base + u"/support"_s},
        {SettingsText::tr("Licenses"), base + u"/licenses"_s}};
}

AboutSettings::AboutSettings(QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* cards = SettingsParts::column(this);
    auto* card = new SettingsCard;
    auto* stack = new QVBoxLayout;
    stack->setContentsMargins(0, 14, 0, 14);
    stack->setSpacing(10);
    stack->addSpacing(6);
    stack->addWidget(new VeltoMark(54, Tint(&Theme::ink)), 0, Qt::AlignHCenter);
    const bool arabic = Format::isRTL();
    auto* name = new ElidedLabel(SettingsText::tr("Velto"), BrandFont::font(30, 760, arabic), Tint(&Theme::ink));
    name->setAlignment(Qt::AlignCenter);
    stack->addWidget(name);
    auto* tagline = new ElidedLabel(SettingsText::tr("Catch it mid-thought."), BrandFont::font(15, 560, arabic), Tint(&Theme::ink, 0.78));
    tagline->setAlignment(Qt::AlignCenter);
    stack->addWidget(tagline);
    auto* version = new ElidedLabel(Format::version(GeneralSettings::versionText()),
        Paint::systemFont(12.5, QFont::Medium), Tint(&Theme::inkSecondary));
    version->setObjectName(u"version"_s);
    version->setAlignment(Qt::AlignCenter);
    stack->addWidget(version);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(14);
    // Equal stretches at both ends keep the links centred however wide their translated labels
    // are.
    row->addStretch(1);
    for (const Link& link : links()) {
        row->addWidget(new AboutLink(link));
    }
    row->addStretch(1);
    stack->addLayout(row);
    card->content()->addLayout(stack);
    cards->addWidget(card);
}

} // namespace velto
