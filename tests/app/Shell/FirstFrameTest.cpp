#include "app/Shell/FirstFrame.h"
#include "platform/Scheduler.h"
#include "support/EventWait.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace velto::test {
namespace {

TEST(FirstFrame, WorkWaitsForTheWindowsFirstPaintAndRunsOnce)
{
    ManualScheduler scheduler;
    FirstFrame frame(scheduler);
    QWidget window;
    window.resize(200, 100);
    int early = 0;
    frame.then([&] { ++early; });
    frame.watch(&window);
    scheduler.runPending();
    EXPECT_EQ(early, 0);

    window.show();
    EXPECT_TRUE(waitForEvents([&] { return frame.hasPassed(); }, patienceMs, &scheduler));
    EXPECT_EQ(early, 1);
    // Later paints and later windows change nothing.
    QWidget second;
    frame.watch(&second);
    window.update();
    waitForEvents([] { return false; }, 50, &scheduler);
    EXPECT_EQ(early, 1);

    // Asked for afterwards, it runs on the next turn, not inside the call.
    int late = 0;
    frame.then([&] { ++late; });
    EXPECT_EQ(late, 0);
    scheduler.runPending();
    EXPECT_EQ(late, 1);
}

TEST(FirstFrame, WithoutAPaintedWindowTheWorkStillRuns)
{
    // No window at all: on the next turn.
    ManualScheduler scheduler;
    FirstFrame none(scheduler);
    bool ran = false;
    none.then([&] { ran = true; });
    none.watch(nullptr);
    scheduler.runPending();
    EXPECT_TRUE(ran);

    // A window that is never shown: once the patience runs out.
    FirstFrame hidden(scheduler);
    QWidget window;
    ran = false;
    hidden.then([&] { ran = true; });
    hidden.watch(&window);
    scheduler.advance(FirstFrame::patience - 0.1);
    EXPECT_FALSE(ran);
    scheduler.advance(0.1);
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace velto::test
