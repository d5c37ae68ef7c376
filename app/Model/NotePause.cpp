/*
 * Delays a callback until edits pause, with a cap on the total wait; a run through the timer and
 * an outside call to done end the wait alike.
 */
#include "app/Model/NotePause.h"

#include <algorithm>

namespace velto {

double SteadyWait::next(double delay, double longest, double now)
{
    if (!since)
        since = ran && now - *ran < delay ? *ran : now;
    // With 0.5 and 2.0, a wait begun at 10.0 and an event at 11.8 leave 0.2, not 0.5.
    return std::min(delay, *since + longest - now);
}

NotePause::NotePause(Scheduler& scheduler, std::function<void()> due)
    : m_scheduler(scheduler)
    , m_due(std::move(due))
{
}

void NotePause::edited()
{
    start(m_wait.next(quiet, longest, m_scheduler.now()));
}

void NotePause::done()
{
    m_timer.cancel();
    m_timer = {};
    m_wait.done(m_scheduler.now());
}

void NotePause::start(double delay)
{
    m_timer.cancel();
    m_timer = m_scheduler.after(delay, m_lifetime, [this] {
        done();
        m_due();
    });
}

} // namespace velto
