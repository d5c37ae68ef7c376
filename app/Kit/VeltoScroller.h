#pragma once

#include "app/Kit/Motion.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractScrollArea;
class QScrollBar;

namespace velto {

// A slim knob over the edge of a scroll area. It stays invisible until the
// content scrolls or the pointer comes onto it, and fades out 0.8 s after the
// last scroll. It follows the area's own (hidden) scroll bar and moves it.
class VeltoScroller final : public QWidget {
    Q_OBJECT
public:
    VeltoScroller(QScrollBar* bar, Qt::Orientation orientation, QAbstractScrollArea* area);
    ~VeltoScroller() override;

    Qt::Orientation orientation() const { return m_orientation; }
    qreal alpha() const { return m_alpha.value(); }
    bool isHovered() const { return m_hovered; }
    bool isDragging() const { return m_dragging; }
    // The knob in the scroller's coordinates; empty when everything is visible.
    QRectF knobRect() const;
    QColor knobColor() const;

    // The knob of a slot: proportion is the visible share of the content,
    // value how far it is scrolled (0 to 1).
    static QRectF knobRect(const QRectF& slot, qreal proportion, qreal value);
    static qreal alphaFor(bool dragging, bool hovered);

    static constexpr qreal thickness = 12;
    static constexpr qreal knobWidth = 6;
    static constexpr qreal minimumKnob = 44;
    static constexpr double showDuration = 0.12;
    static constexpr double hideDelay = 0.8;
    static constexpr double hideDuration = 0.3;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qreal proportion() const;
    qreal position() const;
    qreal along(QPointF point) const;
    void scrolled();
    void fade(double to, double duration);
    void scheduleHide();
    void cancelHide();
    void place();

    QPointer<QScrollBar> m_bar;
    QPointer<QAbstractScrollArea> m_area;
    Qt::Orientation m_orientation;
    Tween m_alpha {this, 0};
    bool m_hovered = false;
    bool m_dragging = false;
    std::optional<qreal> m_grab; // where along the knob the press took it
    Scheduler::Handle m_hide;
};

namespace VeltoScrollers {
// Gives a scroll area the overlay scrollers on the given axes, no standard
// bars, and the interface's writing direction. Calling it again changes nothing.
void install(QAbstractScrollArea* area, Qt::Orientations axes = Qt::Vertical);
} // namespace VeltoScrollers

} // namespace velto
