#pragma once

#include "app/Kit/Motion.h"
#include "platform/Scheduler.h"

namespace velto::test {

// Drives every animation from the given manual clock while in scope, then
// gives the animations back the clock they had.
class MotionClock {
public:
    explicit MotionClock(ManualScheduler& clock)
        : m_clock(clock)
        , m_before(&Motion::scheduler())
    {
        Motion::setScheduler(&clock);
    }
    ~MotionClock() { Motion::setScheduler(m_before); }
    MotionClock(const MotionClock&) = delete;
    MotionClock& operator=(const MotionClock&) = delete;

    // Moves the clock past the end of every animation started so far.
    void settle() { m_clock.advance(settleSeconds); }
    static constexpr double settleSeconds = 5;

private:
    ManualScheduler& m_clock;
    Scheduler* m_before;
};

} // namespace velto::test
