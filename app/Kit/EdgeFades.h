#pragma once

#include "app/Kit/Motion.h"

#include <QAbstractScrollArea>
#include <QGradientStops>
#include <QObject>

class QAbstractScrollArea;
class QGraphicsOpacityEffect;

namespace velto {

// Fades a scrolling area's content out at an end where more lies beyond, and
// shows it crisply at an end scrolled fully into view.
class EdgeFades final : public QObject {
public:
    // Whether each end of the axis should fade; the low end is the left (or top).
    struct Ends {
        bool low = false;
        bool high = false;
        bool operator==(const Ends&) const = default;
    };

    // Lengths along the axis. flipped: a horizontal axis laid out right to
    // left, whose offset counts from the right.
    static Ends ends(qreal offset, qreal leadingInset, qreal trailingInset, qreal container, qreal content,
                     bool flipped);
    // The mask's stops for a length, a ramp and the two strengths (0 no fade,
    // 1 transparent at the very edge), eased along a smoothstep.
    static QGradientStops stops(qreal length, qreal ramp, qreal low, qreal high);

    static inline const Motion::Curve change = Motion::Curve::easeInOut(0.15);

    EdgeFades(QAbstractScrollArea* area, Qt::Orientation axis, qreal ramp);

    qreal low() const { return m_low.value(); }
    qreal high() const { return m_high.value(); }
    Ends current() const { return m_ends; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(bool animated);
    void applyMask();

    QAbstractScrollArea* m_area;
    Qt::Orientation m_axis;
    qreal m_ramp;
    Ends m_ends;
    Tween m_low {m_area, 0};
    Tween m_high {m_area, 0};
    QGraphicsOpacityEffect* m_mask;
};

// Adds edge fades along axis to a scrolling area; they live as long as it does.
EdgeFades* edgeFades(QAbstractScrollArea* area, Qt::Orientation axis, qreal ramp);

} // namespace velto
