#pragma once

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace velto {
class ManualScheduler;
class MotionContext;
namespace MediaImages {
class Cache;
}
} // namespace velto

namespace velto::screens {

// Renders one view in the current appearance. It is called once with the
// light and once with the dark appearance in force.
using Render = std::function<QImage()>;

bool add(const QString& name, Render render);

// Screens named with this prefix are drawn with the interface in Arabic, laid
// out right to left, in a run of their own.
inline constexpr QLatin1StringView arabicPrefix {"arabic_"};
bool isArabic(const QString& name);

// Screens named with this ending are drawn at one pixel a point, as on an
// ordinary screen, where small text loses what two pixels a point keep.
inline constexpr QLatin1StringView singleSuffix {"_1x"};
bool isSingleDensity(const QString& name);

// Paints a widget offscreen at `size` (its own size when empty), at the run's
// device pixel ratio (2, so the pictures show what a high-density screen
// shows; 1 for screens named "_1x"), with a
// painter that starts in the application's direction as a window's does.
QImage grab(QWidget& widget, QSize size = {});

// A clock that moves only when told: the clock of the pictures' animations,
// so hovered and pressed looks are drawn at rest.
ManualScheduler& stillClock();
// The motion on the still clock, for the widgets a picture attaches it to;
// Reduce Motion is off unless the picture turns it on.
const MotionContext& stillMotion();
void reduceMotion(bool on);
// Reduce Motion on for as long as it lives.
struct Still {
    Still() { reduceMotion(true); }
    ~Still() { reduceMotion(false); }
};
// The pictures the screens' objects and thumbnails draw, handed back on the
// event loop; a screen waits for its workers before it paints for real.
const std::shared_ptr<MediaImages::Cache>& pictures();

// The moment every screen is drawn at, so dates read the same on any day the
// pictures are made; the program also runs in UTC, so local times match too.
inline QDateTime screensNow()
{
    return QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
}

} // namespace velto::screens

// Defines and registers a screen: VELTO_SCREEN(kit_buttons) { ...; return image; }
#define VELTO_SCREEN(id)                                                                           \
    static QImage veltoScreen_##id();                                                              \
    [[maybe_unused]] static const bool veltoScreenAdded_##id =                                     \
        ::velto::screens::add(QStringLiteral(#id), &veltoScreen_##id);                             \
    static QImage veltoScreen_##id()
