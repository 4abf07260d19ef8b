#include "Platform/WholeSecondTicks.h"

#include "Base/Clock.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

std::uint64_t uptimeMilliseconds() {
    return Base::Clock::uptimeNanoseconds() / 1'000'000;
}

// Started inside a second, a timer first waits only for the rest of the second, so that it ticks on
// a whole second (where timers of different periods share the thread's wake-ups) and never waits
// longer than its interval; from that tick on it repeats at its interval. The schedule is what is
// checked: how late the event loop runs a due timer is the machine's business.
TEST(WholeSecondTicks, TimersStartedInsideASecondTickOnWholeSeconds) {
    for (const auto interval : {std::chrono::milliseconds(1000), std::chrono::milliseconds(2000)}) {
        SCOPED_TRACE(interval.count());
        while (uptimeMilliseconds() % 1000 < 300)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QTimer timer;
        const auto before = uptimeMilliseconds();
        Platform::startOnWholeSeconds(timer, interval);
        const auto after = uptimeMilliseconds();
        const auto first = std::uint64_t(timer.interval());
        EXPECT_LE(first, std::uint64_t(interval.count()));
        EXPECT_LE((before + first + 999) / 1000 * 1000, after + first)
            << "the first tick falls on a whole second";

        QEventLoop loop;
        int ticks = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            loop.quit();
        });
        QTimer::singleShot(std::chrono::seconds(60), &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_EQ(ticks, 1);
        EXPECT_TRUE(timer.isActive());
        EXPECT_FALSE(timer.isSingleShot());
        EXPECT_EQ(timer.intervalAsDuration(), interval);
    }
}

} // namespace
