#pragma once

#include "platform/Lifetime.h"
#include "platform/Scheduler.h"

#include <functional>
#include <optional>

namespace velto {

// A wait that each event restarts but that events coming without a pause
// cannot put off past `longest`: counted from the first event it gathers, or
// from its last run when that event came within the quiet period.
struct SteadyWait {
    std::optional<double> since;
    std::optional<double> ran;

    // How long to wait from `now` for `delay` of quiet.
    double next(double delay, double longest, double now);
    void done(double now)
    {
        since.reset();
        ran = now;
    }
};

// The one wait before an open note's text is written: half a second after
// the last edit and, while typing goes on, at least every two seconds. Main
// thread only.
class NotePause {
public:
    static constexpr double quiet = 0.5;
    static constexpr double longest = 2.0;

    NotePause(Scheduler& scheduler, std::function<void()> due);

    // An edit: the wait starts again, but not past `longest`.
    void edited();
    // What the wait was for was done otherwise: it ends without running.
    void done();
    bool pending() const { return bool(m_timer); }

private:
    void start(double delay);

    Scheduler& m_scheduler;
    std::function<void()> m_due;
    Scheduler::Handle m_timer;
    SteadyWait m_wait;
    Lifetime m_lifetime;
};

} // namespace velto
