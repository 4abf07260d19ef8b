/*
 * Checks that work handed to a named run loop runs in posting order on a thread bearing that name,
 * and that the main loop belongs to the thread the tests run on.
 */
#include "Platform/RunLoop.h"

#include <QThread>

#include <gtest/gtest.h>

#include <future>

namespace {

TEST(RunLoop, QueuedWorkRunsInOrderOnTheLoopsOwnThread) {
    Platform::RunLoop loop("test input");
    std::promise<std::vector<int>> done;
    auto order = std::make_shared<std::vector<int>>();
    for (int i = 0; i < 3; ++i)
        loop.perform([&, order, i] {
            EXPECT_TRUE(loop.isCurrent());
            EXPECT_EQ(QThread::currentThread()->objectName(), "test input");
            order->push_back(i);
            // Fulfilled by the last task alone, since a promise takes a value once.
            if (i == 2)
                done.set_value(*order);
        });
    EXPECT_FALSE(loop.isCurrent());
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(future.get(), (std::vector<int>{0, 1, 2}));
}

TEST(RunLoop, TheMainLoopIsTheApplicationThread) {
    EXPECT_TRUE(Platform::RunLoop::main().isCurrent());
}

} // namespace
