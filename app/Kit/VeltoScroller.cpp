/*
 * Draws an overlay knob over a scroll area and turns presses and drags on it into moves of the
 * area's scroll bar. The bar holds the scroll position: its range and value are read afresh for
 * each paint and written through setValue() or triggerAction(), whose valueChanged signal comes
 * back to scrolled() and shows the knob. Hovering, dragging and scrolling share one opacity tween
 * and one hide timer, so each of them cancels the timer before it fades the knob in.
 */
#include "app/Kit/VeltoScroller.h"

#include "app/Kit/Paint.h"
#include "app/Model/Format.h"
#include "core/Theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace velto {

VeltoScroller::VeltoScroller(QScrollBar* bar, Qt::Orientation orientation, QAbstractScrollArea* area)
    : QWidget(area)
    , m_bar(bar)
    , m_area(area)
    , m_orientation(orientation)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    m_alpha.onChange = [this] { update(); };
    if (m_bar) {
        connect(m_bar, &QScrollBar::valueChanged, this, &VeltoScroller::scrolled);
        // A new range changes the knob's length, not where the reader is, so it repaints without
        // fading the knob in.
        connect(m_bar, &QScrollBar::rangeChanged, this, qOverload<>(&QWidget::update));
    }
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
    if (area) {
        // Both are watched because place() takes its geometry from the viewport, which can move or
        // resize inside an area that keeps its own size.
        area->installEventFilter(this);
        area->viewport()->installEventFilter(this);
    }
    place();
}

VeltoScroller::~VeltoScroller()
{
    cancelHide();
}

bool VeltoScroller::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::LayoutDirectionChange:
        if (m_area && (watched == m_area || watched == m_area->viewport()))
            place();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void VeltoScroller::place()
{
    if (!m_area)
        return;
    const QRect vp = m_area->viewport()->geometry();
    const int w = int(thickness);
    if (m_orientation == Qt::Vertical) {
        const bool rtl = m_area->layoutDirection() == Qt::RightToLeft;
        // QRect::right() is left + width - 1, hence the + 1: a viewport at 0 that is 300 wide has
        // right() 299, and the strip of 12 starts at 288 and ends flush with it.
        setGeometry(rtl ? vp.left() : vp.right() + 1 - w, vp.top(), w, vp.height());
    } else {
        setGeometry(vp.left(), vp.bottom() + 1 - w, vp.width(), w);
    }
    // The strip overlaps the viewport, its sibling, and must lie on top to be seen and to get the
    // mouse.
    raise();
}

qreal VeltoScroller::proportion() const
{
    if (!m_bar)
        return 1;
    // A scroll bar's range leaves out the last page, so the content is the range plus one page: 0
    // to 600 with a page of 200 gives 200 / 800 = 0.25.
    const qreal content = qreal(m_bar->maximum()) - m_bar->minimum() + m_bar->pageStep();
    return content > 0 ? m_bar->pageStep() / content : 1;
}

qreal VeltoScroller::position() const
{
    // An empty range would divide by zero below.
    if (!m_bar || m_bar->maximum() <= m_bar->minimum())
        return 0;
    return qreal(m_bar->value() - m_bar->minimum()) / (m_bar->maximum() - m_bar->minimum());
}

QRectF VeltoScroller::knobRect(const QRectF& slot, qreal proportion, qreal value)
{
    const bool vertical = slot.height() >= slot.width();
    const qreal length = vertical ? slot.height() : slot.width();
    // In a slot of 400, a share of 0.05 gives 20, raised to 44 so it can still be grabbed; a slot
    // shorter than 44 is filled whole.
    const qreal knob = std::min(std::max(length * proportion, minimumKnob), length);
    // The knob travels only the length it leaves free, so a value of 1 ends flush with the slot:
    // with 400 and 44, a value of 0.5 puts it at 178.
    const qreal offset = std::clamp(value, 0.0, 1.0) * (length - knob);
    if (vertical)
        return {slot.left(), slot.top() + offset, slot.width(), knob};
    return {slot.left() + offset, slot.top(), knob, slot.height()};
}

QRectF VeltoScroller::knobRect() const
{
    // The empty rectangle stands for "no knob": paintEvent() then draws nothing, and a press
    // neither drags nor pages.
    if (!isEnabled() || proportion() >= 1)
        return {};
    return knobRect(QRectF(rect()), proportion(), position());
}

qreal VeltoScroller::alphaFor(bool dragging, bool hovered)
{
    return dragging ? 0.52 : hovered ? 0.38 : 0.22;
}

QColor VeltoScroller::knobColor() const
{
    return Paint::faded(Theme::ink(), alphaFor(m_dragging, m_hovered));
}

void VeltoScroller::paintEvent(QPaintEvent*)
{
    const QRectF knob = knobRect();
    if (knob.isEmpty() || alpha() <= 0)
        return;
    // The knob's rectangle fills the strip's whole thickness, which makes it easier to hit; the
    // bar drawn is knobWidth wide and centred in it.
    QRectF bar;
    if (m_orientation == Qt::Vertical)
        bar = QRectF(knob.center().x() - knobWidth / 2, knob.top(), knobWidth, knob.height());
    else
        bar = QRectF(knob.left(), knob.center().y() - knobWidth / 2, knob.width(), knobWidth);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(alpha());
    p.setPen(Qt::NoPen);
    p.setBrush(knobColor());
    p.drawRoundedRect(bar, knobWidth / 2, knobWidth / 2);
}

void VeltoScroller::fade(double to, double duration)
{
    // Compared with the target, not the current value, so a run of scroll events does not restart
    // a fade already under way.
    if (m_alpha.target() == to)
        return;
    if (Motion::reduceMotion(this))
        m_alpha.jumpTo(to);
    else
        m_alpha.animateTo(to, Motion::Curve::easeOut(duration));
}

void VeltoScroller::cancelHide()
{
    m_hide.cancel();
    m_hide = {};
}

void VeltoScroller::scheduleHide()
{
    cancelHide();
    // No timer runs while the pointer holds the knob in view; leaveEvent() and mouseReleaseEvent()
    // call this again once their flag is cleared.
    if (m_hovered || m_dragging)
        return;
    const MotionContext* motion = MotionContext::of(this);
    if (!motion)
        return;
    m_hide = motion->scheduler().after(hideDelay, this, [this] {
        m_hide = {};
        if (!m_hovered && !m_dragging)
            fade(0, hideDuration);
    });
}

void VeltoScroller::scrolled()
{
    // The knob's own drag also arrives here through setValue(); scheduleHide() then sets no timer,
    // since m_dragging is on.
    cancelHide();
    fade(1, showDuration);
    scheduleHide();
    update();
}

void VeltoScroller::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    cancelHide();
    fade(1, showDuration);
    QWidget::enterEvent(event);
}

void VeltoScroller::leaveEvent(QEvent* event)
{
    m_hovered = false;
    scheduleHide();
    QWidget::leaveEvent(event);
}

qreal VeltoScroller::along(QPointF point) const
{
    return m_orientation == Qt::Vertical ? point.y() : point.x();
}

void VeltoScroller::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_bar) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QRectF knob = knobRect();
    m_dragging = knob.contains(event->position());
    cancelHide();
    fade(1, showDuration);
    if (m_dragging) {
        // Keeps the knob from jumping under the pointer: a press at 130 on a knob that starts at
        // 100 stores 30, so a move to 150 puts its start at 120.
        m_grab = along(event->position()) - along(knob.topLeft());
    } else if (!knob.isEmpty()) {
        // A press on the track pages toward it.
        const bool before = along(event->position()) < along(knob.topLeft());
        m_bar->triggerAction(
            before ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
    }
    update();
    event->accept();
}

void VeltoScroller::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !m_grab || !m_bar) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QRectF knob = knobRect();
    const qreal length = m_orientation == Qt::Vertical ? height() : QWidget::width();
    const qreal room = length - (m_orientation == Qt::Vertical ? knob.height() : knob.width());
    // A knob that fills the strip has nowhere to go, and the division below would be by zero.
    if (room <= 0)
        return;
    const qreal start = along(event->position()) - *m_grab;
    // With 400 of length and a knob of 100 the room is 300: a start of 150 gives 0.5, which on a
    // range of 0 to 600 sets 300. Dragging past either end stays at that end.
    const qreal fraction = std::clamp(start / room, 0.0, 1.0);
    m_bar->setValue(m_bar->minimum() + qRound(fraction * (m_bar->maximum() - m_bar->minimum())));
}

void VeltoScroller::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Cleared before scheduleHide(), which does nothing during a drag.
    m_dragging = false;
    m_grab.reset();
    update();
    scheduleHide();
}

void VeltoScrollers::install(QAbstractScrollArea* area, Qt::Orientations axes)
{
    if (!area)
        return;
    // Looks at direct children only, so the scrollers of an area nested inside this one do not
    // count as its own. The new scroller belongs to the area as its child.
    const auto ensure = [area](Qt::Orientation orientation, QScrollBar* bar) {
        for (const VeltoScroller* s :
            area->findChildren<VeltoScroller*>(QString(), Qt::FindDirectChildrenOnly))
            if (s->orientation() == orientation)
                return;
        new VeltoScroller(bar, orientation, area);
    };
    if (axes & Qt::Vertical) {
        if (area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ensure(Qt::Vertical, area->verticalScrollBar());
    }
    if (axes & Qt::Horizontal) {
        if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ensure(Qt::Horizontal, area->horizontalScrollBar());
    }
    // Set once the scrollers exist: the change reaches their event filter, which moves the
    // vertical one to the other side.
    const Qt::LayoutDirection direction = Format::isRTL() ? Qt::RightToLeft : Qt::LeftToRight;
    if (area->layoutDirection() != direction)
        area->setLayoutDirection(direction);
}

} // namespace velto
