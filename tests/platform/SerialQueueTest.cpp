#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace velto;

class SerialQueueSync : public ::testing::TestWithParam<SerialQueue::SyncOn> {};

INSTANTIATE_TEST_SUITE_P(Both, SerialQueueSync,
    ::testing::Values(SerialQueue::SyncOn::worker, SerialQueue::SyncOn::caller));

TEST_P(SerialQueueSync, RunsTasksInOrder)
{
    SerialQueue queue(QStringLiteral("app.velto.test"), GetParam());
    std::vector<int> order;
    for (int i = 0; i < 100; ++i)
        queue.async([&order, i] { order.push_back(i); });
    const bool onQueue = queue.sync([&] { return queue.isCurrent(); });
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.isCurrent());
    ASSERT_EQ(order.size(), 100u); // sync waited for everything before it
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
}

TEST_P(SerialQueueSync, SyncReturnsValuesAndRethrows)
{
    SerialQueue queue(QStringLiteral("q"), GetParam());
    EXPECT_EQ(queue.sync([] { return QStringLiteral("done"); }), QStringLiteral("done"));
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("Cannot open database"); }), std::runtime_error);
    queue.sync([] {}); // still usable
}

TEST(SerialQueue, DestructionFinishesQueuedWork)
{
    int done = 0;
    {
        SerialQueue queue(QStringLiteral("q"));
        for (int i = 0; i < 50; ++i)
            queue.async([&done] { ++done; });
    }
    EXPECT_EQ(done, 50);
}

// Run on the caller, a sync task still has the queue to itself: what was
// queued before has run, what is queued meanwhile waits, and a nested sync
// on the same queue runs at once rather than waiting for itself.
TEST(SerialQueue, SyncOnTheCallerHoldsTheQueue)
{
    SerialQueue queue(QStringLiteral("q"), SerialQueue::SyncOn::caller);
    std::atomic<int> done {0};
    for (int i = 0; i < 20; ++i)
        queue.async([&done] { ++done; });
    std::vector<int> order;
    const std::thread::id caller = std::this_thread::get_id();
    queue.sync([&] {
        EXPECT_EQ(done.load(), 20);
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_TRUE(queue.isCurrent());
        std::thread other([&] { queue.async([&] { order.push_back(2); }); });
        other.join();
        order.push_back(1);
    });
    EXPECT_FALSE(queue.isCurrent());
    queue.sync([] {});
    EXPECT_EQ(order, (std::vector<int> {1, 2}));
}
