/*
 * Puts two schedulers through much the same checks: one whose clock the test moves by hand with
 * advance(), and one driven by a running Qt event loop. Both must run tasks in order, honour
 * cancelled handles, accept posts from another thread and drop calls whose context has ended.
 * Tasks write to locals of the test body, which are compared once advance(), runPending() or
 * loop.exec() has returned. Between the two groups, a compile-time check refuses overloads that
 * take a task without a context.
 */
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <thread>

using namespace velto;

namespace {

// Tasks here capture only the test's own locals.
const Scheduler::Context unowned = Scheduler::Context::unowned();

} // namespace

TEST(ManualScheduler, RunsDueTasksInTimeOrderThenSchedulingOrder)
{
    ManualScheduler scheduler;
    std::vector<std::string> ran;
    scheduler.after(2, unowned, [&] { ran.push_back("b@2"); });
    scheduler.after(1, unowned, [&] { ran.push_back("a@1"); });
    scheduler.after(2, unowned, [&] { ran.push_back("c@2"); });
    // A negative delay counts as already due, so this runs ahead of the task due at 1 although it
    // was scheduled fourth.
    scheduler.after(-5, unowned, [&] { ran.push_back("now"); });
    scheduler.after(3, unowned, [&] { ran.push_back("late"); });

    // A task due exactly at the new time still runs. Both tasks at 2 keep their scheduling order,
    // and the one at 3 is the single task left pending.
    scheduler.advance(2);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "a@1", "b@2", "c@2"}));
    EXPECT_EQ(scheduler.now(), 2);
    EXPECT_EQ(scheduler.pendingCount(), 1u);
}

TEST(ManualScheduler, TasksSeeTheirOwnTimeAndMayScheduleMore)
{
    ManualScheduler scheduler;
    std::vector<double> times;
    scheduler.after(1, unowned, [&] {
        times.push_back(scheduler.now());
        // The delay counts from the time the outer task sees, not from the target of advance(): 1
        // + 0.5 = 1.5, still within 10, so the same call runs it.
        scheduler.after(0.5, unowned, [&] { times.push_back(scheduler.now()); });
    });
    scheduler.advance(10);
    EXPECT_EQ(times, (std::vector<double>{1, 1.5}));
    EXPECT_EQ(scheduler.now(), 10);
}

TEST(ManualScheduler, RepeatingTimersAndCancel)
{
    ManualScheduler scheduler;
    int ticks = 0;
    Scheduler::Handle handle = scheduler.every(2.5, unowned, [&] { ++ticks; });
    // Fires at 2.5, 5, 7.5 and 10, the end point included.
    scheduler.advance(10);
    EXPECT_EQ(ticks, 4);

    // Declared ahead of its assignment because the task captures it by reference to reach its own
    // timer.
    Scheduler::Handle stopper;
    stopper = scheduler.every(1, unowned, [&] {
        if (++ticks == 6)
            stopper.cancel(); // cancelling from inside its own tick
    });
    handle.cancel();
    // Only the second timer is left: ticks goes from 4 to 5 at time 11 and to 6 at time 12, where
    // the timer cancels itself.
    scheduler.advance(100);
    EXPECT_EQ(ticks, 6);
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    Scheduler::Handle once = scheduler.after(1, unowned, [&] { ++ticks; });
    once.cancel();
    scheduler.advance(2);
    EXPECT_EQ(ticks, 6);
    EXPECT_TRUE(once.isCancelled());
}

TEST(ManualScheduler, PostFromAnotherThreadRunsOnAdvance)
{
    ManualScheduler scheduler;
    int value = 0;
    std::thread worker([&] { scheduler.post(unowned, [&] { value = 42; }); });
    worker.join();
    // The join guarantees that the post has happened, so 0 here shows the task was queued and not
    // run on the worker.
    EXPECT_EQ(value, 0);
    scheduler.runPending();
    EXPECT_EQ(value, 42);
}

TEST(ManualScheduler, DropsCallsWhoseContextIsGone)
{
    ManualScheduler scheduler;
    std::vector<std::string> ran;
    auto object = std::make_unique<QObject>();
    auto lifetime = std::make_unique<Lifetime>();
    auto owner = std::make_shared<int>(0);
    QObject kept;

    scheduler.after(1, object.get(), [&] { ran.push_back("object"); });
    scheduler.every(1, *lifetime, [&] { ran.push_back("lifetime"); });
    scheduler.post(owner, [&] { ran.push_back("owner"); });
    scheduler.after(1, &kept, [&] { ran.push_back("kept"); });
    // An object that is not there is gone from the start.
    scheduler.after(1, static_cast<QObject*>(nullptr), [&] { ran.push_back("null object"); });
    // A bound function is called directly and not through the scheduler, so "bound1" comes before
    // anything scheduled.
    const auto bound = lifetime->bind([&](int n) { ran.push_back("bound" + std::to_string(n)); });
    bound(1);

    scheduler.advance(1); // the repeating timer runs once while its context lives
    object.reset();
    lifetime.reset();
    // The owner is alive at the time of posting but gone before the task's turn, and it is the
    // later moment that counts. The scheduler must therefore not keep the owner alive itself.
    scheduler.post(owner, [&] { ran.push_back("owner again"); });
    owner.reset();
    bound(2);
    // Tasks of ended contexts stop counting as pending at once, before the clock moves again.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    scheduler.advance(5);
    EXPECT_EQ(ran, (std::vector<std::string>{"bound1", "owner", "object", "lifetime", "kept"}));
}

// A timer or posted task must name what it belongs to; one that belongs to
// nothing says so with Context::unowned().
template <typename S>
concept TakesATaskWithoutContext = requires(S& s, Scheduler::Task task)
{
    s.after(1.0, task);
}
|| requires(S& s, Scheduler::Task task)
{
    s.every(1.0, task);
}
|| requires(S& s, Scheduler::Task task)
{
    s.post(task);
}
|| requires(S& s, Scheduler::Task task)
{
    // Empty braces or nullptr might convert silently to a context, so these two forms are ruled
    // out as well.
    s.after(1.0, {}, task);
}
|| requires(S& s, Scheduler::Task task)
{
    s.after(1.0, nullptr, task);
};
// The forms are joined by "or", so a single accepted one makes the concept true and stops the
// build.
static_assert(!TakesATaskWithoutContext<Scheduler>);
static_assert(!TakesATaskWithoutContext<ManualScheduler>);
static_assert(!TakesATaskWithoutContext<QtScheduler>);

TEST(QtScheduler, RunsOnTheEventLoop)
{
    QtScheduler scheduler;
    QEventLoop loop;
    std::vector<int> order;
    Scheduler::Handle cancelled = scheduler.after(0.001, unowned, [&] { order.push_back(99); });
    cancelled.cancel();
    // Has the longest delay of the recorded tasks, so it can end the loop once the others have
    // run.
    scheduler.after(0.02, unowned, [&] {
        order.push_back(3);
        loop.quit();
    });
    scheduler.after(0.001, unowned, [&] { order.push_back(2); });
    // Posted last but without a delay, so it is expected ahead of the timers.
    std::thread worker([&] { scheduler.post(unowned, [&] { order.push_back(1); }); });
    worker.join();
    QTimer::singleShot(5000, &loop, &QEventLoop::quit); // bound the wait
    loop.exec();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_GT(scheduler.now(), 0);
}

// A cancelled timer used to stay with the event loop until it would have
// fired, each one making the next timer dearer to start.
TEST(QtScheduler, CancelLetsGoOfTheTimerAtOnce)
{
    QtScheduler scheduler;
    auto held = std::make_shared<int>(0);
    Scheduler::Handle once = scheduler.after(10, unowned, [held] {});
    Scheduler::Handle repeating = scheduler.every(15, unowned, [held] {});
    // Each task owns a copy of the pointer, so the count tells whether the tasks still exist: one
    // local and two captured make 3.
    EXPECT_EQ(held.use_count(), 3);
    once.cancel();
    repeating.cancel();
    // No loop is running here, so deferred deletions have to be delivered by hand before the count
    // can drop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_TRUE(once.isCancelled());
}

TEST(QtScheduler, DropsCallsWhoseContextIsGone)
{
    QtScheduler scheduler;
    QEventLoop loop;
    std::vector<std::string> ran;
    auto object = std::make_unique<QObject>();
    Lifetime lifetime;
    scheduler.after(0, object.get(), [&] { ran.push_back("object"); });
    scheduler.every(0, lifetime, [&] { ran.push_back("lifetime"); });
    scheduler.post(lifetime, [&] { ran.push_back("posted"); });
    // The loop is itself a QObject and outlives exec(), so this is the one recording task whose
    // context still lives.
    scheduler.post(&loop, [&] { ran.push_back("loop"); });
    object.reset();
    lifetime.end();
    scheduler.after(0.01, unowned, [&] { loop.quit(); });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit); // bound the wait
    loop.exec();
    EXPECT_EQ(ran, (std::vector<std::string>{"loop"}));
}
