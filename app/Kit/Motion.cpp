/*
 * Turns curves into progress over time and moves numbers along them. A Tween looks from its owner
 * up through the parent widgets for a MotionContext, and the context's scheduler supplies both the
 * clock and the frame ticks. The value is computed from that clock when it is read, so frames only
 * announce changes through onChange. A context has to be attached, or a MenuHost be in place,
 * before animateTo is called, because without one the value jumps.
 */
#include "app/Kit/Motion.h"

#include "app/Kit/KitServices.h"
#include "app/Kit/MenuHost.h"

#include <QEasingCurve>
#include <QPointF>
#include <QWidget>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>

namespace velto {

namespace {

// Displacement from the target of a unit spring released at rest.
double springOffset(double response, double damping, double t)
{
    // The floor keeps a response of zero from dividing by zero; such a spring is simply at rest
    // almost at once.
    const double w0 = 2 * std::numbers::pi / std::max(response, 1e-6);
    // At a damping of 1 the formula below would divide by wd = 0, so the critical form takes over.
    // Stiffer dampings use it too and settle as if damping were 1.
    if (damping >= 1)
        return std::exp(-w0 * t) * (1 + w0 * t);
    const double wd = w0 * std::sqrt(1 - damping * damping);
    return std::exp(-damping * w0 * t) * (std::cos(wd * t) + damping * w0 / wd * std::sin(wd * t));
}

QEasingCurve bezier(double x1, double y1, double x2, double y2)
{
    // The segment starts at (0, 0) implicitly, so only the control points and the end are given.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

double Motion::progress(const Curve& curve, double elapsed)
{
    if (elapsed <= 0)
        return 0;
    // Cutting off at the duration makes a spring land exactly on 1, dropping the last 0.1 %. It
    // also means total is above zero in the divisions below.
    const double total = duration(curve);
    if (elapsed >= total)
        return 1;
    switch (curve.kind) {
    case Curve::Kind::linear:
        return elapsed / total;
    case Curve::Kind::easeOut: {
        static const QEasingCurve easing = bezier(0, 0, 0.58, 1);
        return easing.valueForProgress(elapsed / total);
    }
    case Curve::Kind::easeInOut: {
        static const QEasingCurve easing = bezier(0.42, 0, 0.58, 1);
        return easing.valueForProgress(elapsed / total);
    }
    case Curve::Kind::spring:
        // An offset below zero means overshoot: with damping 0.8 the peak is about 1.015.
        return 1 - springOffset(curve.response, curve.damping, elapsed);
    }
    return 1;
}

double Motion::duration(const Curve& curve)
{
    if (curve.kind != Curve::Kind::spring)
        return std::max(curve.duration, 0.0);
    // Springs are measured once per response and damping, since each measurement takes some 10,000
    // samples. The map has no lock, so calls belong on one thread.
    static std::map<std::pair<double, double>, double> settled;
    const auto key = std::make_pair(curve.response, curve.damping);
    if (auto it = settled.find(key); it != settled.end())
        return it->second;
    double last = 0;
    // The scan runs on past the first small offset, because an underdamped spring crosses its
    // target and swings out again. For response 0.25 and damping 1 the last sample outside the
    // limit is near 0.367 s. A spring still moving after 10 s is cut off there.
    for (double t = 0; t < 10; t += 0.001) {
        if (std::abs(springOffset(curve.response, curve.damping, t)) >= 0.001)
            last = t;
    }
    const double rest = last + 0.001;
    settled.emplace(key, rest);
    return rest;
}

Motion::Curve Motion::curve(Transition kind)
{
    switch (kind) {
    case Transition::note:
        return Curve::springy(0.42, 0.94);
    case Transition::list:
        return Curve::springy(0.28, 1.0);
    case Transition::pick:
        return Curve::springy(0.3, 0.8);
    case Transition::pickMode:
        return fast;
    case Transition::toastIn:
        return Curve::easeOut(0.22);
    case Transition::toastOut:
    case Transition::fadeOut:
        return Curve::easeOut(0.2);
    case Transition::sheetIn:
        return Curve::springy(0.3, 0.88);
    case Transition::sheetOut:
    case Transition::joinSheet:
        return Curve::springy(0.18, 1.0);
    case Transition::panelOut:
        return Curve::springy(0.16, 1.0);
    }
    return fast;
}

bool Motion::reduceMotion(const QWidget* widget)
{
    const MotionContext* motion = MotionContext::of(widget);
    return !motion || motion->reduceMotion();
}

std::optional<Motion::Curve> Motion::unlessReduced(const QWidget* widget, const Curve& curve)
{
    // Outside a window with motion, nothing moves.
    const MotionContext* motion = MotionContext::of(widget);
    return motion ? motion->unlessReduced(curve) : std::nullopt;
}

namespace {

constexpr QLatin1StringView anchorName {"veltoMotion"};

// Carries a context for the widget it is a child of.
class MotionAnchor final : public QObject {
public:
    MotionAnchor(const MotionContext& motion, QWidget* widget)
        : QObject(widget)
        , motion(motion)
    {
        setObjectName(anchorName);
    }
    const MotionContext& motion;
};

// Without Q_OBJECT a cast by meta-object would take any child for an anchor.
MotionAnchor* anchorOf(const QWidget* widget)
{
    // The name narrows the search and the cast confirms the type; a child that merely shares the
    // name yields null.
    return dynamic_cast<MotionAnchor*>(widget->findChild<QObject*>(anchorName, Qt::FindDirectChildrenOnly));
}

} // namespace

MotionContext::MotionContext(Scheduler& scheduler, std::function<bool()> reduce)
    : m_scheduler(scheduler)
    , m_reduce(std::move(reduce))
{
}

std::optional<Motion::Curve> MotionContext::unlessReduced(const Motion::Curve& curve) const
{
    if (reduceMotion())
        return std::nullopt;
    return curve;
}

void MotionContext::attach(QWidget* widget) const
{
    // The earlier anchor has to go first, or the search by name could still find it and return the
    // old context.
    delete anchorOf(widget);
    new MotionAnchor(*this, widget);
}

const MotionContext* MotionContext::of(const QWidget* widget)
{
    // parentWidget() also leads from a dialog to the window it was opened from. A null widget
    // skips the loop and yields no motion.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (const MotionAnchor* anchor = anchorOf(w))
            return &anchor->motion;
        // The menu host is a child of the window, not an ancestor of its widgets, so it is looked
        // for beside each step of the way up. An anchor on the same widget wins over it.
        if (auto* host = w->findChild<MenuHost*>(QString(), Qt::FindDirectChildrenOnly))
            return &host->kit().motion;
    }
    return nullptr;
}

Tween::Tween(const QWidget* owner, double value)
    : m_owner(owner)
    , m_from(value)
    , m_to(value)
{
}

Tween::~Tween()
{
    // The frame callback captures this, so it must not outlive the tween.
    m_frames.cancel();
}

bool Tween::isRunning() const
{
    // The clock is checked as well, since m_running stays set until the first frame after the
    // curve's end.
    return m_running && m_scheduler->now() - m_start < Motion::duration(m_curve);
}

double Tween::value() const
{
    if (!m_running)
        return m_to;
    const double p = Motion::progress(m_curve, m_scheduler->now() - m_start);
    return m_from + (m_to - m_from) * p;
}

void Tween::animateTo(double target, std::optional<Motion::Curve> curve)
{
    // Compared with the target, not the current value: asking again for the same target keeps the
    // running curve and its start time, even if another curve is passed.
    if (target == m_to) {
        // Already on its way there; a jump request only cuts the way short.
        if (!curve && m_running) {
            stop();
            m_from = target;
            if (onChange)
                onChange();
        }
        return;
    }
    // Read before stop(), after which value() returns the old target. A fade from 0 to 1 turned
    // back at 0.4 would otherwise start from 1.
    const double current = value();
    stop();
    m_to = target;
    // Reduce Motion is not consulted here; a caller that honours it passes the result of
    // unlessReduced.
    const MotionContext* motion = curve ? MotionContext::of(m_owner) : nullptr;
    if (!motion || Motion::duration(*curve) <= 0 || current == target) {
        m_from = target;
        if (onChange)
            onChange();
        return;
    }
    // Only the position carries over, not the speed: the new curve starts from rest.
    m_from = current;
    m_curve = *curve;
    m_scheduler = &motion->scheduler();
    m_start = m_scheduler->now();
    m_running = true;
    m_frames = m_scheduler->every(1.0 / 60, m_lifetime, [this] {
        // The last frame stops before reporting, so onChange reads exactly the target and sees the
        // tween as finished.
        if (!isRunning())
            stop();
        if (onChange)
            onChange();
    });
}

void Tween::stop()
{
    m_frames.cancel();
    m_frames = {};
    m_running = false;
}

} // namespace velto
