#pragma once

#include "app/Kit/Motion.h"
#include "app/Kit/Paint.h"

#include <QMargins>
#include <QPointF>
#include <QWidget>

#include <optional>

namespace velto {

// The common look of cards and panels: a grained fill, a hairline border and
// two shadows.
namespace Panels {

inline constexpr qreal grainStrength = 0.6;
// Room the shadows need around a surface.
QMargins shadowMargins();
// Paints the surface of rect; without a colour, the theme's card colour.
void paintSurface(QPainter& painter, const QRectF& rect, qreal radius, std::optional<QColor> color = {});
// The scrim's colour at full strength: black at 0.45 in the dark appearance,
// the ink at 0.3 in the light one.
QColor scrimColor(bool dark);
// While appear runs from 0 to 1, draws widget faded in and grown from
// fromScale about anchor (a point of its rectangle in unit coordinates); the
// effect is dropped once it is over, as effects cost a repaint per frame.
void fadeWhileMoving(QWidget* widget, const Tween& appear, qreal fromScale = 1, QPointF anchor = {0.5, 0.5});
// The scale of such an entrance at a point of its run.
inline qreal entranceScale(qreal fromScale, qreal progress)
{
    return fromScale + (1 - fromScale) * progress;
}

} // namespace Panels

// A widget on a panel surface. Its contents sit inside the surface; the
// surface sits inside shadowMargins(), so give it that room.
class PanelSurface : public QWidget {
public:
    explicit PanelSurface(qreal radius, std::optional<Tint> color = {}, QWidget* parent = nullptr);

    QRect surfaceRect() const { return rect().marginsRemoved(Panels::shadowMargins()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    std::optional<Tint> m_color;
};

// Dims everything beneath it; fades in once when shown (at once under Reduce
// Motion) and does not fade out.
class Scrim : public QWidget {
public:
    explicit Scrim(QWidget* parent = nullptr);
    // 0 when just made, 1 when faded in.
    qreal strength() const { return m_shown.value(); }

    static inline const Motion::Curve fadeIn = Motion::Curve::easeOut(0.12);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Tween m_shown {this, 0};
    bool m_started = false;
};

} // namespace velto
