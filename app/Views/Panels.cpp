/*
 * Paints raised panels and the dimming layer, and fades widgets by an opacity effect. PanelSurface
 * reserves room for the shadows through its contents margins and leaves its painting to
 * paintSurface(), which lays down shadows, textured fill and inner border in that order. Scrim
 * fades its colour in through a tween whose changes repaint it. Both widgets repaint when the
 * theme changes.
 */
#include "app/Views/Panels.h"

#include "app/Views/Textures.h"
#include "core/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>

namespace velto {

namespace {
// The 0.5 rounds to the nearest alpha step: 0.08 gives 20.9, cut to 20, and 0.16 gives 41.3, cut
// to 41.
const Paint::Shadow nearShadow{QColor(0, 0, 0, int(0.08 * 255 + 0.5)), 2, {0, 1}};
const Paint::Shadow farShadow{QColor(0, 0, 0, int(0.16 * 255 + 0.5)), 24, {0, 12}};
} // namespace

QMargins Panels::shadowMargins()
{
    return QMargins(28, 20, 28, 44);
}

void Panels::paintSurface(QPainter& painter, const QRectF& rect, qreal radius, std::optional<QColor> color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    Paint::shadow(painter, rect, radius, nearShadow);
    Paint::shadow(painter, rect, radius, farShadow);
    Textures::paintTextured(painter, Paint::continuousRect(rect, radius), color.value_or(Theme::card()), grainStrength);
    Paint::innerBorder(painter, rect, radius, Theme::stroke());
    painter.restore();
}

QColor Panels::scrimColor(bool dark)
{
    return dark ? QColor::fromRgbF(0, 0, 0, 0.45f) : Paint::faded(Theme::ink(), 0.3);
}

void Panels::fadeWhileMoving(QWidget* widget, const Tween& fade)
{
    if (!widget)
        return;
    // Setting no effect deletes the old one, so a widget at rest paints without the opacity pass.
    if (!fade.isRunning()) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(fade.value());
}

PanelSurface::PanelSurface(qreal radius, std::optional<Tint> color, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_color(std::move(color))
{
    setContentsMargins(Panels::shadowMargins());
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
}

void PanelSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The tint is resolved at each paint, so the repaint after a theme change picks up the new
    // colour.
    Panels::paintSurface(p, surfaceRect(), m_radius,
                         m_color ? std::optional<QColor>(m_color->resolve()) : std::nullopt);
}

Scrim::Scrim(QWidget* parent)
    : QWidget(parent)
{
    m_shown.onChange = [this] { update(); };
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
}

void Scrim::showEvent(QShowEvent* event)
{
    // Only the first show fades in; hiding and showing again leaves the tween where it is.
    if (!m_started) {
        m_started = true;
        m_shown.animateTo(1, Motion::unlessReduced(fadeIn));
    }
    QWidget::showEvent(event);
}

void Scrim::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Paint::faded(Panels::scrimColor(Theme::isDark()), m_shown.value()));
}

} // namespace velto
