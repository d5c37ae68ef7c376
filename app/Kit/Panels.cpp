/*
 * Paints the shared card look, runs an entrance effect on widgets, and backs two widgets with
 * them. PanelSurface insets its rectangle by shadowMargins() and hands it to paintSurface(), while
 * Scrim fills itself with scrimColor() at the strength its tween has reached. fadeWhileMoving()
 * keeps an Entrance effect on a widget as long as a tween runs and feeds it new values on each
 * call. Colours are looked up while painting, so both widgets only need a repaint when the theme
 * changes.
 */
#include "app/Kit/Panels.h"
#include "app/Kit/Accessible.h"

#include "app/Kit/Textures.h"
#include "core/Theme.h"

#include <QGraphicsEffect>
#include <QPainter>

namespace velto {

namespace {
// Rounds the opacity to an 8-bit alpha: 0.08 * 255 + 0.5 is 20.9, so 20 here, and 0.16 gives 41
// below.
const Paint::Shadow nearShadow{QColor(0, 0, 0, int(0.08 * 255 + 0.5)), 2, {0, 1}};
const Paint::Shadow farShadow{QColor(0, 0, 0, int(0.16 * 255 + 0.5)), 24, {0, 12}};
} // namespace

QMargins Panels::shadowMargins()
{
    // The bottom has more room than the top because the far shadow is shifted 12 down.
    return QMargins(28, 20, 28, 44);
}

void Panels::paintSurface(QPainter& painter, const QRectF& rect, qreal radius, std::optional<QColor> color)
{
    // The save and restore keep the antialiasing hint from reaching what the caller paints next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    Paint::shadow(painter, rect, radius, nearShadow);
    Paint::shadow(painter, rect, radius, farShadow);
    // The fill covers the part of the shadows under the surface, and the border comes last so that
    // the fill does not hide it.
    Textures::paintTextured(painter, Paint::continuousRect(rect, radius), color.value_or(Theme::card()), grainStrength);
    Paint::innerBorder(painter, rect, radius, Theme::stroke());
    painter.restore();
}

QColor Panels::scrimColor(bool dark)
{
    return dark ? QColor::fromRgbF(0, 0, 0, 0.45f) : Paint::faded(Theme::ink(), 0.3);
}

namespace {

// Draws its widget at an opacity and a scale about an anchor.
class Entrance final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void set(qreal opacity, qreal scale, QPointF anchor)
    {
        m_opacity = opacity;
        m_scale = scale;
        m_anchor = anchor;
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull())
            return;
        const QRectF area = sourceBoundingRect(Qt::LogicalCoordinates);
        // Turns the unit anchor into a point of the source: {0.5, 0.5} in an area of 200 by 100 at
        // the origin gives (100, 50).
        const QPointF anchor(area.left() + m_anchor.x() * area.width(), area.top() + m_anchor.y() * area.height());
        painter->save();
        // Multiplied into the painter's own opacity, so one already set on it still counts.
        painter->setOpacity(painter->opacity() * m_opacity);
        // The anchor is moved to the origin, scaled there and moved back, so it stays put while
        // the rest closes in on it or spreads from it.
        painter->translate(anchor);
        painter->scale(m_scale, m_scale);
        painter->translate(-anchor);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    qreal m_opacity = 1;
    qreal m_scale = 1;
    QPointF m_anchor;
};

} // namespace

// Call this as appear changes and once more after it stops, since the effect is removed only by a
// call that finds the tween at rest.
void Panels::fadeWhileMoving(QWidget* widget, const Tween& appear, qreal fromScale, QPointF anchor)
{
    if (!widget)
        return;
    if (!appear.isRunning()) {
        // Qt deletes the installed effect here, whichever type it has.
        widget->setGraphicsEffect(nullptr);
        return;
    }
    // An Entrance from an earlier call is reused; an effect of another type is replaced, and Qt
    // deletes it.
    auto* effect = dynamic_cast<Entrance*>(widget->graphicsEffect());
    if (!effect) {
        effect = new Entrance(widget);
        widget->setGraphicsEffect(effect);
    }
    const qreal t = appear.value();
    // Opacity is clamped but the scale is not, so a tween that overshoots may overshoot in size:
    // from 0.9, t = 0.5 gives 0.95 and t = 1.1 gives 1.01 at full opacity.
    effect->set(std::clamp(t, 0.0, 1.0), entranceScale(fromScale, t), anchor);
}

PanelSurface::PanelSurface(qreal radius, std::optional<Tint> color, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_color(std::move(color))
{
    // The same margins as surfaceRect() uses, so a layout keeps the children on the surface and
    // off the shadow room.
    setContentsMargins(Panels::shadowMargins());
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
}

void PanelSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Panels::paintSurface(p, surfaceRect(), m_radius,
                         m_color ? std::optional<QColor>(m_color->resolve()) : std::nullopt);
}

Scrim::Scrim(QWidget* parent)
    : QWidget(parent)
{
    Accessible::hide(this);
    m_shown.onChange = [this] { update(); };
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
}

void Scrim::showEvent(QShowEvent* event)
{
    // Only the first show starts the fade; hiding and showing again keeps the strength reached.
    if (!m_started) {
        m_started = true;
        m_shown.animateTo(1, Motion::unlessReduced(this, fadeIn));
    }
    QWidget::showEvent(event);
}

void Scrim::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Paint::faded(Panels::scrimColor(Theme::isDark()), m_shown.value()));
}

} // namespace velto
