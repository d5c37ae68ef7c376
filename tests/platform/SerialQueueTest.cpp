#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace velto;

TEST(SerialQueue, RunsTasksInOrderOnItsOwnThread)
{
    SerialQueue queue(QStringLiteral("app.velto.test"));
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

TEST(SerialQueue, SyncReturnsValuesAndRethrows)
{
    SerialQueue queue(QStringLiteral("q"));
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
