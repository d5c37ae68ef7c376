#pragma once

#include "app/Model/Transition.h"
#include "platform/Scheduler.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace velto {

namespace Motion {

// An animation curve: a timed easing, or a spring given by its response (the
// period of the undamped spring) and damping fraction (1 settles without overshoot).
struct Curve {
    enum class Kind { linear, easeOut, easeInOut, spring };
    Kind kind = Kind::easeOut;
    double duration = 0; // timed curves
    double response = 0; // springs
    double damping = 1;

    static Curve linear(double seconds) { return {Kind::linear, seconds, 0, 1}; }
    static Curve easeOut(double seconds) { return {Kind::easeOut, seconds, 0, 1}; }
    static Curve easeInOut(double seconds) { return {Kind::easeInOut, seconds, 0, 1}; }
    static Curve springy(double response, double damping) { return {Kind::spring, 0, response, damping}; }

    bool operator==(const Curve&) const = default;
};

// Hover and press feedback and other small changes.
inline const Curve fast = Curve::easeOut(0.14);
// Areas that show and hide.
inline const Curve base = Curve::springy(0.25, 1.0);
// Avatars and the quick-capture save.
inline const Curve spring = Curve::springy(0.38, 0.8);

// The curve a window model's change of this kind moves along.
Curve curve(Transition kind);

// How far along the curve the value is after `elapsed` seconds: 0 at the
// start, 1 at rest; an underdamped spring passes 1 on the way.
double progress(const Curve& curve, double elapsed);
// When the curve comes to rest (a spring: when it stays within 0.1 % of its target).
double duration(const Curve& curve);

// The Reduce Motion setting of widget's window, read at the moment an
// animation starts. Where no motion reaches the widget nothing animates.
bool reduceMotion(const QWidget* widget);
// The curve, or none (change at once) while Reduce Motion is on for widget.
std::optional<Curve> unlessReduced(const QWidget* widget, const Curve& curve);

} // namespace Motion

// The clock and frame timer the animations of a window run on, and where the
// Reduce Motion setting is read. The application hands one to each window's
// kit services; a window without them (the tray's panel) is given one by
// whoever makes it, and tests and previews make their own.
class MotionContext {
public:
    // With no reduce, the setting reads as off.
    explicit MotionContext(Scheduler& scheduler, std::function<bool()> reduce = {});
    MotionContext(const MotionContext&) = delete;
    MotionContext& operator=(const MotionContext&) = delete;

    Scheduler& scheduler() const { return m_scheduler; }
    bool reduceMotion() const { return m_reduce && m_reduce(); }
    void setReduceMotion(std::function<bool()> reduce) { m_reduce = std::move(reduce); }
    std::optional<Motion::Curve> unlessReduced(const Motion::Curve& curve) const;

    // Makes this the motion of widget and everything in it; it must outlive them.
    void attach(QWidget* widget) const;
    // The motion of the nearest widget around it that was given one or carries
    // a menu host, through the windows it opened from; none when nothing
    // around it has any.
    static const MotionContext* of(const QWidget* widget);

private:
    Scheduler& m_scheduler;
    std::function<bool()> m_reduce;
};

// A number that moves to its target along a curve, driven at 60 frames a
// second by the motion of the widget that owns it. value() is exact for the
// current clock, so a missed frame never shifts the timing.
class Tween {
public:
    explicit Tween(const QWidget* owner, double value = 0);
    ~Tween();
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    double value() const;
    double target() const { return m_to; }
    bool isRunning() const;

    // Moves to target along curve, from wherever the value is now; without a
    // curve, or with no motion around its owner, it jumps there. A target already reached changes nothing.
    void animateTo(double target, std::optional<Motion::Curve> curve);
    void jumpTo(double target) { animateTo(target, std::nullopt); }

    // Called on every frame while running, and once when the value jumps.
    std::function<void()> onChange;

private:
    void stop();

    QPointer<const QWidget> m_owner;
    Scheduler* m_scheduler = nullptr;
    double m_from = 0;
    double m_to = 0;
    double m_start = 0;
    Motion::Curve m_curve;
    bool m_running = false;
    Scheduler::Handle m_frames;
    Lifetime m_lifetime;
};

} // namespace velto
