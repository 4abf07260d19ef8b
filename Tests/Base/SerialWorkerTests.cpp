#include "Base/SerialWorker.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

// Every piece runs, in the order given, on one thread that is not the caller's and carries its name:
// what that thread loaded for the first piece is there for the last.
TEST(SerialWorker, RunsWhatItIsGivenInOrderOnOneNamedThread) {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::string name;
    std::promise<void> last;
    {
        Base::SerialWorker worker("a long worker name");
        for (int i = 0; i < 50; ++i)
            worker.post([&, i] {
                std::lock_guard lock(mutex);
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
                if (i == 0) {
                    char buffer[32] = {};
                    ::pthread_getname_np(::pthread_self(), buffer, sizeof buffer);
                    name = buffer;
                }
                if (i == 49)
                    last.set_value();
            });
        last.get_future().wait();
    }
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[std::size_t(i)], i);
    for (const auto &thread : threads) {
        EXPECT_EQ(thread, threads.front());
        EXPECT_NE(thread, std::this_thread::get_id());
    }
    EXPECT_EQ(name, "a long worker n");
}

// Its end waits for the piece at hand: a piece never runs on after its owner is gone.
TEST(SerialWorker, EndingWaitsForThePieceAtHand) {
    std::promise<void> started;
    std::promise<void> release;
    auto released = release.get_future().share();
    bool finished = false;
    std::thread releaser;
    {
        Base::SerialWorker worker("ending");
        worker.post([&] {
            started.set_value();
            released.wait();
            finished = true;
        });
        started.get_future().wait();
        releaser = std::thread([&] { release.set_value(); });
    }
    EXPECT_TRUE(finished);
    releaser.join();
}

} // namespace
