/*
 * Drives the folder watcher with real files in a temporary folder but with a clock moved by hand.
 * File events reach the watcher through the Qt event loop in real time, while its quiet time
 * passes only when a test calls advance. The tests therefore write a file, wait until the watcher
 * has seen the event, and only then move the clock.
 */
#include "core/FolderWatcher.h"
#include "support/EventWait.h"
#include "support/FileFaults.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <gtest/gtest.h>

using namespace velto;

namespace {

// Lets the event loop deliver file events until the watcher has seen one
// more, or patience runs out.
bool waitForEvent(const FolderWatcher& watcher)
{
    // Read before the loop runs, so an event from a write made just before the call still counts
    // as new.
    const quint64 before = watcher.eventsSeen();
    QDeadlineTimer deadline(test::patienceMs);
    // Running out of patience is not a failure here; the false it leads to is what the callers
    // assert on.
    while (watcher.eventsSeen() == before && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return watcher.eventsSeen() > before;
}

// Counts the timers asked for, on a manual clock.
class CountingScheduler final : public Scheduler {
public:
    void post(Context context, Task task) override { clock.post(std::move(context), std::move(task)); }
    Handle after(double seconds, Context context, Task task) override
    {
        // Counted before the call is passed on, and posts are left out, so the total covers
        // delayed and repeating tasks alone.
        ++timers;
        return clock.after(seconds, std::move(context), std::move(task));
    }
    Handle every(double seconds, Context context, Task task) override
    {
        ++timers;
        return clock.every(seconds, std::move(context), std::move(task));
    }
    double now() const override { return clock.now(); }

    ManualScheduler clock;
    int timers = 0;
};

} // namespace

TEST(FolderWatcher, ABurstOfChangesGivesOneCallAfterTheQuietTime)
{
    test::TempDir dir;
    const QString notes = dir.file(QStringLiteral("Notes")); // does not exist yet
    CountingScheduler counting;
    // The same clock the wrapper forwards to, so advancing it fires what the watcher scheduled
    // through the wrapper.
    ManualScheduler& scheduler = counting.clock;
    int calls = 0;
    FolderWatcher watcher({dir.path(), notes}, 0.4, [&] { ++calls; }, counting);
    EXPECT_EQ(watcher.watchedCount(), 2);
    EXPECT_TRUE(QDir(notes).exists());

    for (int i = 0; i < 10; ++i) {
        dir.write(QStringLiteral("Notes/n%1.md").arg(i), "text");
        // Without this wait the clock could pass the quiet time before the watcher knew of the
        // change.
        ASSERT_TRUE(waitForEvent(watcher)) << "no file event for change " << i;
        // Changes lie 0.1 s apart, under the 0.4 s quiet time, so the burst never pauses long
        // enough for a call. The last step also leaves the clock 0.1 s past the last change.
        scheduler.advance(0.1);
    }
    EXPECT_EQ(calls, 0);
    scheduler.advance(0.2); // 0.3 s after the last change
    EXPECT_EQ(calls, 0);
    // 0.1 + 0.2 + 0.1 reaches the full 0.4 s.
    scheduler.advance(0.1);
    EXPECT_EQ(calls, 1);
    scheduler.advance(10);
    EXPECT_EQ(calls, 1);
    // About a timer per quiet time the burst spans (1 s here), not one per
    // change: each one left waiting fired later all the same.
    EXPECT_LE(counting.timers, 4);
}

TEST(FolderWatcher, FoldersItCreatesArePrivateWhateverTheUmask)
{
    // Under this mask a folder made with default rights would come out as 0755, so 0700 shows that
    // the rights are set on purpose.
    const test::Umask umask(022);
    test::TempDir dir;
    const QString library = dir.file(QStringLiteral("Library"));
    ManualScheduler scheduler;
    FolderWatcher watcher({library, library + QStringLiteral("/Notes")}, 0.4, [] {}, scheduler);
    EXPECT_EQ(test::modeOf(QFile::encodeName(library).constData()), 0700);
    EXPECT_EQ(test::modeOf(QFile::encodeName(library + QStringLiteral("/Notes")).constData()), 0700);
}

TEST(FolderWatcher, StopAndReleaseDropAPendingCall)
{
    test::TempDir dir;
    ManualScheduler scheduler;
    int calls = 0;
    {
        FolderWatcher watcher({dir.path()}, 0.4, [&] { ++calls; }, scheduler);
        dir.write(QStringLiteral("a.md"), "x");
        ASSERT_TRUE(waitForEvent(watcher));
        // The clock has not moved since the event, so the call is still pending here.
        watcher.stop();
        dir.write(QStringLiteral("b.md"), "x");
        QCoreApplication::processEvents();
        EXPECT_EQ(watcher.eventsSeen(), 1u);
    }
    {
        // Goes out of scope with its call pending. The scheduler and the counter live outside the
        // block, so a task left behind could still run and be counted.
        FolderWatcher released({dir.path()}, 0.4, [&] { ++calls; }, scheduler);
        dir.write(QStringLiteral("c.md"), "x");
        ASSERT_TRUE(waitForEvent(released));
    }
    scheduler.advance(1);
    EXPECT_EQ(calls, 0);
}

TEST(FolderWatcher, NothingToWatchNeverCalls)
{
    ManualScheduler scheduler;
    int calls = 0;
    FolderWatcher none({}, 0.4, [&] { ++calls; }, scheduler);
    // The kernel lets nobody create folders under /proc, so this path stays missing and must not
    // be counted as watched.
    FolderWatcher unusable({QStringLiteral("/proc/velto-cannot-exist")}, 0.4, [&] { ++calls; }, scheduler);
    EXPECT_EQ(none.watchedCount(), 0);
    EXPECT_EQ(unusable.watchedCount(), 0);
    scheduler.advance(1);
    EXPECT_EQ(calls, 0);
}
