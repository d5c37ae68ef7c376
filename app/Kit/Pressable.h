#pragma once

#include "app/Kit/Motion.h"

#include <QObject>
#include <QRectF>

class QAbstractButton;
class QPainter;

namespace velto {

// The common button behaviour: a pointing hand while enabled, the keyboard
// focus ring, and a short press-down scale that animates also under Reduce
// Motion (it is feedback, not motion).
class PressableStyle final : public QObject {
public:
    // ringRadius below zero adds no ring (the owner draws its own).
    PressableStyle(QAbstractButton* button, qreal scale, qreal ringRadius);

    qreal scale() const { return m_scale.value(); }
    // Scales the painter about the centre of `about` by the current press scale.
    void apply(QPainter& painter, const QRectF& about) const;

    static inline const Motion::Curve press = Motion::Curve::easeOut(0.1);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateCursor();

    QAbstractButton* m_button;
    qreal m_pressedScale;
    Tween m_scale;
};

} // namespace velto
