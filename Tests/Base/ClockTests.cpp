/*
 * Takes a reading in seconds between two in nanoseconds, so both must share one time base, within
 * a microsecond.
 */
#include "Base/Clock.h"

#include <gtest/gtest.h>

TEST(Clock, UptimeIsMonotonicAndAgreesInBothUnits) {
    const auto a = Base::Clock::uptimeNanoseconds();
    const double s = Base::Clock::uptimeSeconds();
    const auto b = Base::Clock::uptimeNanoseconds();
    EXPECT_LE(a, b);
    EXPECT_GE(s, static_cast<double>(a) / 1e9 - 1e-6);
    EXPECT_LE(s, static_cast<double>(b) / 1e9 + 1e-6);
}
