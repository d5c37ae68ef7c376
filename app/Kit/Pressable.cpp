/*
 * Gives a button its press scale, hand cursor, focus ring and Return key. The button's pressed and
 * released signals drive a tween, each change of the tween repaints the button, and the owner's
 * painting code calls apply() to draw at the current scale. An event filter on the button handles
 * the cursor and the keys.
 */
#include "app/Kit/Pressable.h"

#include "app/Kit/FocusRing.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

namespace velto {

// The button becomes the parent, so it owns this object and deletes it.
PressableStyle::PressableStyle(QAbstractButton* button, qreal scale, qreal ringRadius)
    : QObject(button)
    , m_button(button)
    , m_pressedScale(scale)
    , m_scale(button, 1)
{
    m_scale.onChange = [this] { m_button->update(); };
    // One handler serves both signals, because it reads isDown() at that moment to choose the
    // target.
    auto follow = [this] { m_scale.animateTo(m_button->isDown() ? m_pressedScale : 1.0, press); };
    QObject::connect(button, &QAbstractButton::pressed, this, follow);
    QObject::connect(button, &QAbstractButton::released, this, follow);
    button->installEventFilter(this);
    if (ringRadius >= 0)
        FocusRing::attach(button, ringRadius);
    updateCursor();
}

// The transform stays on the painter, so the caller saves and restores around it. With a scale of
// 0.96 and a width of 100, the left edge moves from 0 to 2.
void PressableStyle::apply(QPainter& painter, const QRectF& about) const
{
    const qreal s = scale();
    if (s == 1)
        return;
    const QPointF c = about.center();
    painter.translate(c);
    painter.scale(s, s);
    painter.translate(-c);
}

bool PressableStyle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        updateCursor();
    // Return presses a focused button as Space does, as on the desktop's own
    // buttons; on one of a group's choices it is left to the dialog's default button.
    if (event->type() == QEvent::KeyPress && m_button->isEnabled() && m_button->hasFocus()
        && m_button->property("veltoAccessibleRole").toInt() != int(QAccessible::RadioButton)) {
        // Keypad Enter counts as Return, other modifiers do not, and a held key clicks once
        // because repeats are passed on.
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !key->isAutoRepeat()) {
            m_button->click();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void PressableStyle::updateCursor()
{
    if (m_button->isEnabled())
        m_button->setCursor(Qt::PointingHandCursor);
    else
        m_button->unsetCursor();
}

} // namespace velto
