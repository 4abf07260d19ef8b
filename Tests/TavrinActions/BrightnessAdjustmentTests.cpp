/*
 * Checks the arithmetic of a brightness step and the strict reading of its numbers, with plain
 * values and no display.
 */
#include "Tavrin/Actions/BrightnessAdjustment.h"

#include <gtest/gtest.h>

using Tavrin::BrightnessAdjustment;

namespace {

TEST(BrightnessAdjustment, StepsFiveWithinTheRangeAndRefusesImplausiblePairs) {
    struct Case {
        std::int64_t current, maximum;
        bool up;
        std::optional<std::int64_t> target;
    };
    // A step past an end is clamped: 998 + 5 gives 1000, and 3 - 5 gives 0. At the end itself the
    // target equals the current value. Nothing comes back when the maximum is 0 or 1001, or the
    // current value lies outside 0 to the maximum.
    const Case cases[] = {
        {50, 100, true, 55},
        {50, 100, false, 45},
        {998, 1000, true, 1000},
        {1000, 1000, true, 1000},
        {3, 100, false, 0},
        {0, 100, false, 0},
        {0, 1, true, 1},
        {50, 0, true, std::nullopt},
        {50, 1001, true, std::nullopt},
        {101, 100, false, std::nullopt},
        {-1, 100, true, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BrightnessAdjustment::target(c.current, c.maximum, c.up), c.target)
            << c.current << "/" << c.maximum << (c.up ? " up" : " down");
}

TEST(BrightnessAdjustment, ReadsOnlyAWholeDecimalNumber) {
    EXPECT_EQ(BrightnessAdjustment::parse("50"), 50);
    EXPECT_EQ(BrightnessAdjustment::parse("+7"), 7);
    EXPECT_EQ(BrightnessAdjustment::parse("-3"), -3);
    // The long row of nines does not fit a 64-bit integer and must be refused, not wrapped or cut.
    for (const char *bad : {"", "+", "50 nits", "5.0", "0x10", "++1", "1e3", "99999999999999999999"})
        EXPECT_EQ(BrightnessAdjustment::parse(bad), std::nullopt) << bad;
}

} // namespace
