#pragma once

#include <QObject>
#include <QDBusVariant>
#include <QPalette>

#include <functional>
#include <future>
#include <optional>

namespace velto {

// The application-wide light or dark look, standard widgets and dialogs included.
namespace Appearance {
// The desktop's colour-scheme preference from the XDG desktop portal: true for
// dark, false for light, none when no portal answers or it states no preference.
std::optional<bool> desktopPrefersDark();
// Starts that question on a thread of its own, so that reaching the session bus
// goes on beside the rest of start-up.
std::future<std::optional<bool>> askDesktopEarly();
// Standard widgets in the theme's colours for that appearance.
QPalette palette(bool dark);
// Sets the theme's appearance and, in a widget application, the palette.
void apply(bool dark);
// Sets interface text in InterfaceFont::families() at the desktop's size:
// Arabic letters in the Arabic family, every other in the interface family.
void applyInterfaceFont();
} // namespace Appearance

// Reports changes of the desktop's colour-scheme preference while the portal runs.
class DesktopSchemeWatcher final : public QObject {
    Q_OBJECT

public:
    explicit DesktopSchemeWatcher(std::function<void()> onChange, QObject* parent = nullptr);

private Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    std::function<void()> m_onChange;
};

} // namespace velto
