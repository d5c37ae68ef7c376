/*
 * Draws a button whose two colours blend from one state to the next, and hands clicks to a
 * callback. Hovering and setOn both go through moveTo, which keeps the old and the new state and
 * runs the tween from 0 to 1; its changes repaint the chip, and paintEvent asks look for the mixed
 * colours. A click does not switch the chip on: its owner does that with setOn.
 */
#include "app/Editor/FormatChip.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Pressable.h"

#include <QPainter>

#include <cmath>

namespace velto {

FormatChip::FormatChip(QSizeF size, qreal radius, qreal pressedScale, Colors colors, Content content,
    std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_size(size)
    , m_radius(radius)
    , m_colors(std::move(colors))
    , m_content(std::move(content))
    , m_pressable(new PressableStyle(this, pressedScale, 9))
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    m_blend.onChange = [this] { update(); };
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void FormatChip::setNaturalSize(QSizeF size)
{
    m_size = size;
    updateGeometry();
}

QSize FormatChip::sizeHint() const
{
    return QSize(int(std::ceil(m_size.width())), int(std::ceil(m_size.height())));
}

void FormatChip::setOn(bool on)
{
    if (on == m_to.on)
        return;
    moveTo({on, m_to.hovered});
    // setChecked does nothing on a button that is not checkable, so this comes first. Going off,
    // it clears the checked state too.
    setCheckable(on);
    setChecked(on);
    Accessible::selectionChanged(this);
}

void FormatChip::moveTo(State state)
{
    // The blend starts from the state last aimed at, so this copy has to come before m_to is
    // replaced.
    m_from = m_to;
    m_to = state;
    m_blend.jumpTo(0);
    m_blend.animateTo(1, Motion::unlessReduced(this, Motion::fast));
    update();
}

FormatChip::Look FormatChip::look() const
{
    // Both looks are asked for at each paint, so a colour function that reads the theme follows it
    // without being told.
    const Look from = m_colors(m_from.on, m_from.hovered);
    const Look to = m_colors(m_to.on, m_to.hovered);
    const qreal t = m_blend.value();
    return {Paint::mix(from.foreground, to.foreground, t), Paint::mix(from.background, to.background, t)};
}

void FormatChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The content lays itself out by the painter's direction, which starts as
    // the application's, not this chip's: right to left in an Arabic window.
    p.setLayoutDirection(layoutDirection());
    // Applied before anything is drawn, so the press effect covers background and content alike.
    m_pressable->apply(p, rect());
    const Look now = look();
    const QRectF box = rect();
    p.fillPath(Paint::continuousRect(box, m_radius), now.background);
    if (m_content)
        m_content(p, box, now.foreground, m_to.on);
}

void FormatChip::enterEvent(QEnterEvent* event)
{
    moveTo({m_to.on, true});
    QAbstractButton::enterEvent(event);
}

void FormatChip::leaveEvent(QEvent* event)
{
    moveTo({m_to.on, false});
    QAbstractButton::leaveEvent(event);
}

} // namespace velto
