#pragma once

#include "platform/Scheduler.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace velto::test {

// How long a test waits for work or an event that is sure to come: nearly as
// long as CTest lets it run, so a busy or instrumented machine is never
// taken for a hang, while a real hang still fails with the test's own message.
inline constexpr int patienceMs = VELTO_TEST_TIMEOUT_SECONDS * 1000 * 9 / 10;

// Lets real events (sockets, daemons) arrive until the condition holds;
// false once the deadline has passed. Work posted to the manual scheduler,
// when there is one, runs at every turn; the guard timer only bounds each
// turn of the event loop so that it runs promptly.
template <typename Condition>
bool waitForEvents(Condition condition, int milliseconds = patienceMs, ManualScheduler* scheduler = nullptr)
{
    QDeadlineTimer deadline(milliseconds);
    QTimer guard;
    guard.start(5);
    for (;;) {
        if (scheduler)
            scheduler->runPending();
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::eventDispatcher()->processEvents(QEventLoop::WaitForMoreEvents);
    }
}

} // namespace velto::test
