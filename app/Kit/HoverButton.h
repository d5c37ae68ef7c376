#pragma once

#include "app/Kit/Motion.h"

#include <QAbstractButton>

#include <functional>

class QPainter;

namespace velto {

class PressableStyle;

// A button its subclass paints, with the kit's eased hover and press-down:
// the hover runs from 0 at rest to 1 under the pointer.
class HoverButton : public QAbstractButton {
    Q_OBJECT

public:
    HoverButton(qreal pressedScale, std::function<void()> action, QWidget* parent = nullptr);

protected:
    qreal hover() const { return m_hover.value(); }
    // Scales the painter about the box while the button is pressed.
    void applyPress(QPainter& painter, const QRectF& box) const;

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Tween m_hover {this, 0};
    PressableStyle* m_pressable;
};

} // namespace velto
