/*
 * Paints a square icon chip and fades its background between looks, a look being hovered plus
 * selected. Hover, selection and enabled changes go through follow, which starts a blend when the
 * look differs from the last target; paint then mixes the two backgrounds at the blend's current
 * value. IconCircle forwards its widget events to this state.
 */
#include "app/Kit/IconCircle.h"

#include "app/Kit/DuoIcon.h"
#include "core/Theme.h"

#include <QEvent>
#include <QPainter>

namespace velto {

qreal IconShape::radius(qreal diameter) const
{
    return m_radius ? *m_radius : Theme::radius(diameter);
}

QColor IconChip::background(bool hovered) const
{
    if (selected)
        return (selectedFill ? *selectedFill : fill).resolve();
    return hovered ? fill.resolve() : resting.resolve();
}

IconGlyph duoGlyph(const QString& symbol, qreal fontSize, Tint active, Tint normal, QFont::Weight weight)
{
    return [=](QPainter& painter, const QRectF& box, bool on) {
        DuoIcon::paint(painter, box.center(), fontSize, symbol, (on ? active : normal).resolve(), Theme::isDark(),
                       weight);
    };
}

IconChipState::IconChipState(QWidget* owner, IconChip chip, IconGlyph glyph)
    : m_owner(owner)
    , m_chip(std::move(chip))
    , m_glyph(std::move(glyph))
{
    m_to = m_from = Look{false, m_chip.selected};
    m_blend.onChange = [owner] { owner->update(); };
}

void IconChipState::setHover(bool hover)
{
    m_hover = hover;
    follow();
}

void IconChipState::setSelected(bool selected)
{
    if (m_chip.selected == selected)
        return;
    m_chip.selected = selected;
    follow();
}

void IconChipState::follow()
{
    const Look now{hovered(), m_chip.selected};
    if (now == m_to)
        return;
    // The old target becomes the start before it is overwritten. The blend has to drop to 0 first,
    // as it rests at 1 after a finished fade and would have no way left to run.
    m_from = m_to;
    m_to = now;
    m_blend.jumpTo(0);
    m_blend.animateTo(1, Motion::unlessReduced(m_owner, Motion::fast));
    m_owner->update();
}

QColor IconChipState::background(Look look) const
{
    // m_chip already holds the new selection, so a copy takes the look's own and the start of the
    // fade can still be worked out.
    IconChip chip = m_chip;
    chip.selected = look.selected;
    return chip.background(look.hovered);
}

QPainterPath IconChipState::shape() const
{
    const qreal d = m_chip.diameter;
    const QRectF r = m_owner->rect();
    // Centred, since the widget's side is rounded up: a 28.5 chip in a 29 widget starts at 0.25.
    const QRectF box(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
    return Paint::continuousRect(box, m_chip.shape.radius(d));
}

void IconChipState::paint(QPainter& painter) const
{
    const qreal d = m_chip.diameter;
    const qreal radius = m_chip.shape.radius(d);
    const QRectF box = shape().boundingRect();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Paint::continuousRect(box, radius), Paint::mix(background(m_from), background(m_to), m_blend.value()));
    if (m_chip.outline) {
        painter.setPen(QPen(m_chip.outline->resolve(), 1));
        painter.setBrush(Qt::NoBrush);
        // Half the pen falls on each side of the path, so the inset keeps the line within the box:
        // for one from 0 to 32 the path starts at 0.5 and the line covers 0 to 1.
        painter.drawPath(Paint::continuousRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    }
    // The glyph gets the new state at once; only the background fades.
    if (m_glyph)
        m_glyph(painter, box, m_chip.selected || hovered());
}

IconCircle::IconCircle(IconChip chip, IconGlyph glyph, QWidget* parent)
    : QWidget(parent)
    , m_state(this, std::move(chip), std::move(glyph))
{
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
}

QSize IconCircle::sizeHint() const
{
    const int d = int(std::ceil(m_state.chip().diameter));
    return QSize(d, d);
}

void IconCircle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_state.paint(p);
}

void IconCircle::enterEvent(QEnterEvent* event)
{
    m_state.setHover(true);
    QWidget::enterEvent(event);
}

void IconCircle::leaveEvent(QEvent* event)
{
    m_state.setHover(false);
    QWidget::leaveEvent(event);
}

void IconCircle::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        m_state.enabledChanged();
    QWidget::changeEvent(event);
}

} // namespace velto
