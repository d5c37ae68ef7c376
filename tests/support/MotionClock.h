#pragma once

#include "app/Kit/Motion.h"
#include "platform/Scheduler.h"

namespace velto::test {

// A test's own motion: animations of the widgets it is attached to run on the
// given manual clock, with Reduce Motion as the test sets it.
class MotionClock {
public:
    explicit MotionClock(ManualScheduler& clock)
        : m_clock(clock)
        , m_motion(clock, [this] { return reduce; })
    {
    }
    MotionClock(const MotionClock&) = delete;
    MotionClock& operator=(const MotionClock&) = delete;

    // Drives the animations of widget and everything in it.
    void attach(QWidget* widget) const { m_motion.attach(widget); }
    const MotionContext& context() const { return m_motion; }

    // Moves the clock past the end of every animation started so far.
    void settle() { m_clock.advance(settleSeconds); }
    static constexpr double settleSeconds = 5;

    bool reduce = false;

private:
    ManualScheduler& m_clock;
    MotionContext m_motion;
};

} // namespace velto::test
