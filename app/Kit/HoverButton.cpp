/*
 * Eases a hover value as the pointer enters and leaves, for a subclass to read while painting;
 * each change the tween reports repaints the button, and press scaling is left to a
 * PressableStyle.
 */
#include "app/Kit/HoverButton.h"

#include "app/Kit/Pressable.h"

namespace velto {

HoverButton::HoverButton(qreal pressedScale, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_pressable(new PressableStyle(this, pressedScale, 9))
{
    m_hover.onChange = [this] { update(); };
    // An empty action is left unconnected, because calling an empty std::function throws.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void HoverButton::applyPress(QPainter& painter, const QRectF& box) const
{
    m_pressable->apply(painter, box);
}

void HoverButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hover.animateTo(1, Motion::unlessReduced(this, Motion::fast));
}

void HoverButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hover.animateTo(0, Motion::unlessReduced(this, Motion::fast));
}

} // namespace velto
