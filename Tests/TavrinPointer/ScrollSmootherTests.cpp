/*
 * Checks how a scroll distance is spread over whole-pixel steps, by draining a ScrollSmoother with
 * repeated next calls and by comparing its remaining distance after an add. Tables drive the
 * single-axis trains and the adds; plain tests cover the step factor and the settling of fractions
 * on both axes.
 */
#include "Tavrin/Pointer/ScrollSmoother.h"

#include <gtest/gtest.h>

#include <vector>

using Tavrin::ScrollSmoother;

namespace {

// Runs the smoother to rest and answers the vertical steps.
std::vector<int> verticalTrain(double pixels, double smoothing) {
    ScrollSmoother smoother;
    smoother.add(0, pixels);
    std::vector<int> steps;
    for (auto step = smoother.next(smoothing); step.y != 0; step = smoother.next(smoothing))
        steps.push_back(step.y);
    // A zero step ends the loop, so this catches a train that stalls with distance still owed.
    EXPECT_TRUE(smoother.atRest());
    return steps;
}

struct TrainCase {
    double pixels;
    double smoothing;
    std::vector<int> steps;
};

class SmoothedNotch : public testing::TestWithParam<TrainCase> {};

TEST_P(SmoothedNotch, StepsAwayFromZeroUntilExactlyAtRest) {
    const auto &c = GetParam();
    EXPECT_EQ(verticalTrain(c.pixels, c.smoothing), c.steps);
}

// Each step is the remainder times the factor, rounded away from zero: 12 * 0.45 = 5.4 gives 6,
// then 2.7 gives 3, 1.35 gives 2 and the last pixel 1.
INSTANTIATE_TEST_SUITE_P(Table, SmoothedNotch,
                         testing::Values(TrainCase{12, 0.75, {3, 2, 2, 1, 1, 1, 1, 1}},
                                         TrainCase{12, 0, {6, 3, 2, 1}}, TrainCase{-12, 0, {-6, -3, -2, -1}},
                                         // Out-of-range smoothing clamps to the slowest and fastest train.
                                         TrainCase{12, 5, verticalTrain(12, 1)},
                                         TrainCase{12, -1, verticalTrain(12, 0)}, TrainCase{0.4, 0.75, {}}));

// The values lie on 0.45 - 0.35 * smoothing and are compared exactly, so even reordered arithmetic
// can fail here.
TEST(ScrollSmoother, StepFactorSpansTheSmoothingRange) {
    EXPECT_EQ(ScrollSmoother::stepFactor(0), 0.45);
    EXPECT_EQ(ScrollSmoother::stepFactor(0.75), 0.18750000000000006);
    EXPECT_EQ(ScrollSmoother::stepFactor(1), 0.10000000000000003);
    EXPECT_EQ(ScrollSmoother::stepFactor(7), 0.10000000000000003);
}

struct AddCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    double before;
    double amount;
    double after;
};

class SmootherAdd : public testing::TestWithParam<AddCase> {};

TEST_P(SmootherAdd, AccumulatesDropsOnReversalAndClamps) {
    const auto &c = GetParam();
    // The axes get opposite signs, so each row checks both directions at once.
    ScrollSmoother smoother{c.before, -c.before};
    smoother.add(c.amount, -c.amount);
    EXPECT_EQ(smoother, (ScrollSmoother{c.after, -c.after}));
}

INSTANTIATE_TEST_SUITE_P(Table, SmootherAdd,
                         testing::Values(AddCase{"same_direction", 10, 12, 22},
                                         AddCase{"from_rest", 0, -12, -12},
                                         AddCase{"reversal_drops_the_rest", 30, -12, -12},
                                         AddCase{"clamped", 1995, 12, 2000},
                                         AddCase{"clamped_from_outside", 0, -9000, -2000}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ScrollSmoother, AxesStepIndependentlyAndALastFractionSettlesToZero) {
    ScrollSmoother smoother{2.6, -0.3};
    EXPECT_EQ(smoother.next(0), (ScrollSmoother::Step{2, 0}));
    EXPECT_EQ(smoother, (ScrollSmoother{0.6000000000000001, 0}));
    // The remaining 0.6 goes out as a full pixel and leaves zero, not -0.4.
    EXPECT_EQ(smoother.next(0), (ScrollSmoother::Step{1, 0}));
    EXPECT_TRUE(smoother.atRest());
}

} // namespace
