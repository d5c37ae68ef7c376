/*
 * Checks on a manual clock that the queue drops a web address, holds files until a listener
 * connects, and passes on a file repeated within a second and a half only once.
 */
#include "app/Shell/FileOpenQueue.h"
#include "platform/Scheduler.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace Qt::StringLiterals;

namespace {

TEST(FileOpenQueue, RepeatsWithinASecondAndAHalfArePassedOnOnce)
{
    ManualScheduler scheduler;
    FileOpenQueue queue(scheduler);
    QList<QList<QUrl>> calls;
    const QUrl a = QUrl::fromLocalFile(u"/tmp/a.md"_s);
    const QUrl b = QUrl::fromLocalFile(u"/tmp/b.md"_s);

    queue.receive({a, QUrl(u"https://velto.app/invite"_s)});
    EXPECT_EQ(queue.pending(), QList<QUrl> {a});
    queue.connect([&](const QList<QUrl>& urls) { calls.append(urls); });
    EXPECT_TRUE(calls.isEmpty()); // on the next turn, not inside connect
    scheduler.runPending();
    EXPECT_EQ(calls, QList<QList<QUrl>> {{a}});

    scheduler.advance(1.0);
    // The extra "./" does not make it another file, so only b is passed on.
    queue.receive({QUrl::fromLocalFile(u"/tmp/./a.md"_s), b});
    EXPECT_EQ(calls.last(), QList<QUrl> {b});
    scheduler.advance(0.4);
    // 1.0 + 0.4 = 1.4 seconds after a was passed on, so still a repeat.
    queue.receive({a});
    EXPECT_EQ(calls.size(), 2);

    scheduler.advance(2.0);
    queue.receive({a});
    EXPECT_EQ(calls.size(), 3);
    EXPECT_EQ(calls.last(), QList<QUrl> {a});
}

} // namespace
