/*
 * Runs tasks now, later or repeatedly, on the Qt event loop or on a clock moved by hand. Both
 * schedulers check a task's context and its handle's cancelled flag just before running it, not
 * when it is queued. The state behind a handle is shared between the caller and the timer, so
 * cancelling works through any copy and dropping them all changes nothing. The Qt version gives
 * each timer its own QTimer; the manual one keeps a list of entries that advance() searches for
 * the earliest.
 */
#include "platform/Scheduler.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velto {

void Scheduler::Handle::cancel()
{
    // The exchange lets only the first cancel through, whichever copy or thread it comes from.
    if (!m_state || m_state->cancelled.exchange(true))
        return;
    // Off the main thread the flag alone is set, since a QTimer may only be stopped on its own
    // thread; the timeout handler then cleans up.
    if (m_state->release && isMainThread())
        std::exchange(m_state->release, nullptr)();
}

bool Scheduler::Handle::isCancelled() const
{
    return m_state && m_state->cancelled.load();
}

bool Scheduler::Context::isGone() const
{
    switch (m_kind) {
    case Kind::none:
        return false;
    case Kind::object:
        return m_object.isNull();
    case Kind::owner:
        return m_owner.expired();
    }
    return false;
}

Scheduler::Handle Scheduler::makeHandle()
{
    Handle handle;
    handle.m_state = std::make_shared<Handle::State>();
    return handle;
}

// MARK: QtScheduler

namespace {

QElapsedTimer& monotonicClock()
{
    // Shared by the whole process and started on first use, which the QtScheduler constructor
    // forces.
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock;
}

int milliseconds(double seconds)
{
    // Written as a negation so that NaN also gives 0.
    if (!(seconds > 0))
        return 0;
    // Rounded up so a timer does not fire early: 0.0004 s becomes 1 ms, not 0. The cap keeps the
    // cast to int in range.
    return int(std::min(std::ceil(seconds * 1000), 2147483647.0));
}

} // namespace

QtScheduler::QtScheduler() : m_context(std::make_unique<QObject>())
{
    monotonicClock();
}

// Destroying m_context deletes its child timers and drops posted calls still in the event queue.
QtScheduler::~QtScheduler() = default;

void QtScheduler::post(Context context, Task task)
{
    QMetaObject::invokeMethod(
        m_context.get(),
        [context = std::move(context), task = std::move(task)] {
            if (!context.isGone())
                task();
        },
        Qt::QueuedConnection);
}

Scheduler::Handle QtScheduler::after(double seconds, Context context, Task task)
{
    return start(seconds, false, std::move(context), std::move(task));
}

Scheduler::Handle QtScheduler::every(double seconds, Context context, Task task)
{
    return start(seconds, true, std::move(context), std::move(task));
}

Scheduler::Handle QtScheduler::start(double seconds, bool repeating, Context context, Task task)
{
    assertMainThread();
    Handle handle = makeHandle();
    auto* timer = new QTimer(m_context.get());
    timer->setSingleShot(!repeating);
    timer->setTimerType(Qt::PreciseTimer);
    // A cancelled timer leaves the event loop's list at once: every timer
    // still there makes the next one dearer to start, and a peer that dials
    // and drops again and again would leave thousands of them.
    state(handle)->release = [timer = QPointer<QTimer>(timer)] {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    };
    // The connection holds the state too, so the timer runs on after the caller drops its handle.
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, repeating, held = state(handle), context = std::move(context),
                      task = std::move(task)] {
                         if (held->cancelled.load() || context.isGone()) {
                             timer->stop();
                             timer->deleteLater();
                             return;
                         }
                         if (!repeating) {
                             // A one-shot is spent before its task runs, so a cancel from inside
                             // the task finds nothing to release. Deletion is deferred because
                             // this lambda belongs to the timer being deleted.
                             held->release = nullptr;
                             timer->deleteLater();
                         }
                         task();
                     });
    timer->start(milliseconds(seconds));
    return handle;
}

double QtScheduler::now() const
{
    return double(monotonicClock().nsecsElapsed()) / 1e9;
}

// MARK: ManualScheduler

void ManualScheduler::post(Context context, Task task)
{
    MutexLock lock(m_postedLock);
    (std::this_thread::get_id() == m_owner ? m_posted : m_arrived).emplace_back(std::move(context), std::move(task));
}

Scheduler::Handle ManualScheduler::after(double seconds, Context context, Task task)
{
    return schedule(seconds, 0, std::move(context), std::move(task));
}

Scheduler::Handle ManualScheduler::every(double seconds, Context context, Task task)
{
    // A zero interval would fire forever within one advance.
    return schedule(seconds, std::max(seconds, 1e-9), std::move(context), std::move(task));
}

Scheduler::Handle ManualScheduler::schedule(double seconds, double interval, Context context, Task task)
{
    Handle handle = makeHandle();
    const double delay = seconds > 0 ? seconds : 0;
    // The sequence number settles ties between entries due at the same moment.
    m_entries.push_back({m_now + delay, m_sequence++, interval, std::move(task), state(handle), std::move(context)});
    return handle;
}

void ManualScheduler::takePosted(bool arrived)
{
    // Collected under the lock but queued after it is released; m_entries itself has no lock and
    // belongs to the advancing thread.
    std::vector<std::pair<Context, Task>> posted;
    {
        MutexLock lock(m_postedLock);
        if (arrived)
            posted.swap(m_arrived);
        for (auto& entry : m_posted)
            posted.push_back(std::move(entry));
        m_posted.clear();
    }
    for (auto& [context, task] : posted)
        m_entries.push_back({m_now, m_sequence++, 0, std::move(task), nullptr, std::move(context)});
}

void ManualScheduler::advance(double seconds)
{
    const double target = m_now + (seconds > 0 ? seconds : 0);
    takePosted(true);
    while (true) {
        // Repeated each round, so what a task posts runs within this same advance, at the current
        // moment and before timers due later.
        takePosted(false);
        std::erase_if(m_entries, [](const Entry& e) { return e.isDropped(); });
        auto next = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->due > target)
                continue;
            if (next == m_entries.end() || it->due < next->due
                || (it->due == next->due && it->sequence < next->sequence))
                next = it;
        }
        if (next == m_entries.end())
            break;
        // Moved out and erased first, because the task may add entries and so invalidate the
        // iterator.
        Entry entry = std::move(*next);
        m_entries.erase(next);
        m_now = std::max(m_now, entry.due);
        // The next firing counts from the due time, so intervals do not drift: every(2) set at 0,
        // then advance(5), fires at 2 and 4 and leaves one due at 6. It is queued before the task
        // runs, so the task can cancel its own repetition.
        if (entry.interval > 0)
            m_entries.push_back(
                {entry.due + entry.interval, m_sequence++, entry.interval, entry.task, entry.handle, entry.context});
        entry.task();
    }
    m_now = target;
}

std::size_t ManualScheduler::pendingCount() const
{
    // Tasks posted since the last advance are not in m_entries yet and so are not counted.
    return std::size_t(std::count_if(m_entries.begin(), m_entries.end(),
                                     [](const Entry& e) { return !e.isDropped(); }));
}

} // namespace velto
