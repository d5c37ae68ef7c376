/*
 * Reads the desktop's light or dark preference over D-Bus and puts the chosen look on the
 * application. The preference is asked with a blocking call, either on the caller's thread or on
 * one of its own, and any failure counts as no preference. Applying a look builds the palette
 * first, then switches the theme and sets the palette while the theme's notification is held. The
 * watcher only reports that the preference changed; it does not pass the new value on.
 */
#include "app/Model/Appearance.h"

#include "core/Theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFontInfo>
#include <QGuiApplication>

#include <future>

namespace velto {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
// A portal that does not answer quickly must not hold up start-up.
constexpr int kPortalTimeoutMs = 400;

// The portal's scheme: 1 prefers dark, 2 prefers light, 0 no preference.
std::optional<bool> schemeIsDark(QVariant value)
{
    // Older portals wrap the value in a second variant.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // 1 gives true and 2 gives false; 0, 3 and above, or a value that is not a number give no
    // answer.
    if (!ok || scheme == 0 || scheme > 2)
        return std::nullopt;
    return scheme == 1;
}

std::optional<bool> askPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
        QStringLiteral("Read"));
    call << kAppearanceGroup << kColorScheme;
    // Blocks the calling thread until the reply or the timeout. The limit covers this call, not
    // the connection to the bus above.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    // A timeout or a missing portal comes back as an error message, not a reply, and ends here.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return schemeIsDark(reply.arguments().constFirst());
}

} // namespace

std::future<std::optional<bool>> Appearance::askDesktopEarly()
{
    // The future from std::async waits in its destructor, so a caller that drops it blocks until
    // the portal has answered or timed out.
    return std::async(std::launch::async, &askPortal);
}

std::optional<bool> Appearance::desktopPrefersDark()
{
    return askPortal();
}

QPalette Appearance::palette(bool dark)
{
    // Remembered because Theme holds one global appearance; it is put back as soon as the colours
    // are copied, while the notifier's signals are still blocked.
    const bool wasDark = Theme::isDark();
    // Colours resolve for the current appearance; borrow the asked one quietly.
    const QSignalBlocker quiet(&Theme::notifier());
    Theme::setDark(dark);
    const Theme::Colors c = Theme::colors();
    Theme::setDark(wasDark);

    QPalette p;
    p.setColor(QPalette::Window, c.paper);
    p.setColor(QPalette::WindowText, c.ink);
    p.setColor(QPalette::Base, c.card);
    p.setColor(QPalette::AlternateBase, c.panel);
    p.setColor(QPalette::Text, c.ink);
    p.setColor(QPalette::PlaceholderText, c.inkTertiary);
    p.setColor(QPalette::Button, c.panel);
    p.setColor(QPalette::ButtonText, c.ink);
    p.setColor(QPalette::BrightText, c.accentInk);
    p.setColor(QPalette::ToolTipBase, c.card);
    p.setColor(QPalette::ToolTipText, c.ink);
    p.setColor(QPalette::Highlight, c.accent);
    p.setColor(QPalette::HighlightedText, c.paper);
    p.setColor(QPalette::Link, c.accent);
    p.setColor(QPalette::Light, c.card);
    p.setColor(QPalette::Midlight, c.panel);
    p.setColor(QPalette::Mid, c.hairline);
    p.setColor(QPalette::Dark, c.inkTertiary);
    p.setColor(QPalette::Shadow, c.ink);
    // Must follow the calls above: setColor without a group sets all groups, so it would overwrite
    // these disabled colours.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.inkTertiary);
    return p;
}

void Appearance::apply(bool dark)
{
    // Widgets draw with the application palette; a process without them
    // keeps the platform's.
    const bool widgets
        = QCoreApplication::instance() && QCoreApplication::instance()->inherits("QApplication");
    // Built before the theme switches, because palette() changes the global appearance for a
    // moment and restores it.
    const QPalette standard = widgets ? palette(dark) : QPalette();
    // The look's listeners hear of it once the palette is in place too.
    const Theme::HeldNotification later;
    Theme::setDark(dark);
    if (widgets)
        QGuiApplication::setPalette(standard);
}

void Appearance::applyInterfaceFont()
{
    const QStringList families = InterfaceFont::families();
    // Starts from the current font and replaces only its families, so the desktop's size is kept.
    QFont font = QGuiApplication::font();
    // The desktop's own family alone stays unset, so the application keeps following it.
    if (families.size() == 1 && QFontInfo(font).family() == families.first())
        return;
    font.setFamilies(families);
    QGuiApplication::setFont(font);
}

DesktopSchemeWatcher::DesktopSchemeWatcher(std::function<void()> onChange, QObject* parent)
    : QObject(parent)
    , m_onChange(std::move(onChange))
{
    // Without a session bus nothing is connected and onChange is not called; the object does not
    // try again later.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
            SLOT(settingChanged(QString, QString, QDBusVariant)));
}

void DesktopSchemeWatcher::settingChanged(const QString& group, const QString& key, const QDBusVariant&)
{
    // The portal sends this signal for its other settings too, so group and key are both checked.
    // An empty callback is allowed.
    if (group == kAppearanceGroup && key == kColorScheme && m_onChange)
        m_onChange();
}

} // namespace velto
