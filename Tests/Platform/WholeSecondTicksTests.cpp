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

// Started inside a second, timers of different periods tick on whole seconds, where they share
// the thread's wake-ups; none waits longer than its interval for its first tick.
TEST(WholeSecondTicks, TimersStartedInsideASecondTickOnWholeSeconds) {
    constexpr std::uint64_t lateness = 150; // the event loop's latency on a loaded machine
    for (const auto interval : {std::chrono::milliseconds(1000), std::chrono::milliseconds(2000)}) {
        SCOPED_TRACE(interval.count());
        while (uptimeMilliseconds() % 1000 < 300)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QTimer timer;
        QEventLoop loop;
        std::vector<std::uint64_t> ticks;
        const auto started = uptimeMilliseconds();
        Platform::startOnWholeSeconds(timer, interval);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ticks.push_back(uptimeMilliseconds());
            if (ticks.size() == 2)
                loop.quit();
        });
        QTimer::singleShot(3 * interval, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_EQ(ticks.size(), 2u);
        EXPECT_LE(ticks[0] - started, std::uint64_t(interval.count()) + lateness);
        for (const auto tick : ticks)
            EXPECT_LT(tick % 1000, lateness) << tick;
        EXPECT_NEAR(double(ticks[1] - ticks[0]), double(interval.count()), double(lateness));
    }
}

} // namespace
