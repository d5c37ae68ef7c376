/*
 * Draws an arc whose rotation is worked out from the scheduler's clock at each paint. Showing the
 * widget records the start time and begins a repaint 60 times a second; hiding or destroying it
 * cancels that.
 */
#include "app/Kit/Spinner.h"
#include "app/Kit/Accessible.h"

#include "app/Kit/Motion.h"
#include "app/Kit/Paint.h"
#include "core/Theme.h"

#include <QPainter>

#include <cmath>

namespace velto {

VeltoSpinner::VeltoSpinner(qreal size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The view around it says what is under way.
    Accessible::hide(this);
}

VeltoSpinner::~VeltoSpinner()
{
    m_frames.cancel();
}

// Taken from elapsed time, so late frames do not slow the turning: 2.25 s is 2.5 turns, which
// gives 180 degrees.
qreal VeltoSpinner::angle() const
{
    if (!m_spinning)
        return 0;
    const double turns = (m_scheduler->now() - m_start) / turn;
    return 360 * (turns - std::floor(turns));
}

void VeltoSpinner::showEvent(QShowEvent* event)
{
    const MotionContext* motion = MotionContext::of(this);
    // A repeated show does not restart the turn. Without a motion context m_scheduler stays null,
    // and angle() returns 0 before using it.
    if (!m_spinning && motion) {
        m_spinning = true;
        m_scheduler = &motion->scheduler();
        m_start = m_scheduler->now();
        m_frames = m_scheduler->every(1.0 / 60, this, [this] { update(); });
    }
    QWidget::showEvent(event);
}

void VeltoSpinner::hideEvent(QHideEvent* event)
{
    m_frames.cancel();
    m_spinning = false;
    QWidget::hideEvent(event);
}

void VeltoSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal width = 1.75;
    // Inset by half the pen width, so the stroke stays inside the widget.
    const QRectF circle = QRectF(0, 0, m_size, m_size).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    p.translate(circle.center());
    p.rotate(angle());
    p.translate(-circle.center());
    QPen pen(Paint::faded(Theme::ink(), 0.75), width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    // From 0.12 to 0.82 of the way round, clockwise from three o'clock.
    p.drawArc(circle, int(-0.12 * 360 * 16), int(-0.70 * 360 * 16));
}

} // namespace velto
