#include "Tavrin/Keyboard/PriorityRebuildLimit.h"

#include <gtest/gtest.h>

#include <vector>

using Tavrin::PriorityRebuildLimit;
using Answer = PriorityRebuildLimit::Answer;

namespace {

struct Ask {
    double at;
    Answer expected;
};

// Two copies of the program overtaking each other answer every notice with a rebuild; the limit
// is what ends that exchange.
TEST(PriorityRebuildLimit, OneASecondAndThreeAMinute) {
    const std::vector<Ask> asks{
        {10.0, Answer::rebuild},     {10.5, Answer::later},   {11.0, Answer::rebuild},
        {11.999, Answer::later},     {12.0, Answer::rebuild}, {13.0, Answer::suspended},
        {69.999, Answer::suspended}, {70.0, Answer::rebuild}, {70.5, Answer::suspended},
    };
    PriorityRebuildLimit limit;
    for (const auto &ask : asks)
        EXPECT_EQ(limit.ask(ask.at), ask.expected) << "at " << ask.at;
    EXPECT_DOUBLE_EQ(limit.nextAllowed(), 71.0);
}

} // namespace
