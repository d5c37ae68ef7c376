#pragma once

#include "platform/Scheduler.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace velto::test {

// Lets real events (sockets, daemons) arrive until the condition holds;
// false once the deadline has passed. Work posted to the manual scheduler,
// when there is one, runs at every turn; the guard timer only bounds each
// turn of the event loop so that it runs promptly.
template <typename Condition>
bool waitForEvents(Condition condition, int milliseconds, ManualScheduler* scheduler = nullptr)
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
