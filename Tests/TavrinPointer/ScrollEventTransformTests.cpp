/*
 * Checks how ScrollEventTransform scales the line, fixed-point and point deltas of a wheel event.
 * wheel() writes three values per axis into an event, and vertical() and horizontal() read them
 * back for comparison. Each case runs twice, once per axis, so a mix-up of the axes or their
 * factors shows.
 */
#include "Tavrin/Pointer/ScrollEventTransform.h"

#include "SystemValues/EventConstants.h"

#include <gtest/gtest.h>

namespace {

namespace Field = SystemValues::EventField;

struct Deltas {
    std::int64_t line;
    double fixedPoint;
    std::int64_t point;
    // Compares the doubles exactly, with no tolerance, which is why the table spells out
    // 0.6000000000000001 for 3.0 times 0.2.
    bool operator==(const Deltas &) const = default;
};

// GoogleTest finds this by argument lookup and uses it to print readable values when a comparison
// fails.
void PrintTo(const Deltas &d, std::ostream *os) {
    *os << "{" << d.line << ", " << d.fixedPoint << ", " << d.point << "}";
}

SystemValues::Event wheel(const Deltas &vertical, const Deltas &horizontal) {
    SystemValues::Event event;
    event.type = SystemValues::EventType::ScrollWheel;
    event.setIntegerField(Field::ScrollDeltaAxis1, vertical.line);
    event.setDoubleField(Field::ScrollFixedPtDeltaAxis1, vertical.fixedPoint);
    event.setIntegerField(Field::ScrollPointDeltaAxis1, vertical.point);
    event.setIntegerField(Field::ScrollDeltaAxis2, horizontal.line);
    event.setDoubleField(Field::ScrollFixedPtDeltaAxis2, horizontal.fixedPoint);
    event.setIntegerField(Field::ScrollPointDeltaAxis2, horizontal.point);
    return event;
}

Deltas vertical(const SystemValues::Event &e) {
    return {e.integerField(Field::ScrollDeltaAxis1), e.doubleField(Field::ScrollFixedPtDeltaAxis1),
            e.integerField(Field::ScrollPointDeltaAxis1)};
}

Deltas horizontal(const SystemValues::Event &e) {
    return {e.integerField(Field::ScrollDeltaAxis2), e.doubleField(Field::ScrollFixedPtDeltaAxis2),
            e.integerField(Field::ScrollPointDeltaAxis2)};
}

struct Case {
    const char *name;
    Deltas before;
    double factor;
    Deltas after;
};

class ScrollEventTransform : public testing::TestWithParam<Case> {};

// Each axis gets its own factor; the other axis is checked untouched by giving it factor 1.
TEST_P(ScrollEventTransform, ScalesEachAxisRoundingIntegersHalfAwayFromZero) {
    const auto &c = GetParam();
    // Values that a stray factor would visibly change; both runs expect them back unaltered.
    const Deltas other{2, 0.7, 5};

    auto event = wheel(c.before, other);
    // The vertical factor comes first, the horizontal one second.
    Tavrin::ScrollEventTransform::apply(event, c.factor, 1);
    EXPECT_EQ(vertical(event), c.after);
    EXPECT_EQ(horizontal(event), other);

    event = wheel(other, c.before);
    Tavrin::ScrollEventTransform::apply(event, 1, c.factor);
    EXPECT_EQ(horizontal(event), c.after);
    EXPECT_EQ(vertical(event), other);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScrollEventTransform,
    testing::Values(Case{"reversed_double_speed", {1, 1.3, 3}, -2.0, {-2, -2.6, -6}},
                    Case{"half_speed_rounds_half_away", {1, 0.1, 1}, 0.5, {1, 0.05, 1}},
                    Case{"half_speed_negative", {-1, -0.1, -3}, 0.5, {-1, -0.05, -2}},
                    Case{"reverse_only", {-4, -0.25, -40}, -1.0, {4, 0.25, 40}},
                    Case{"slow_rounds_to_nearest", {3, 3.0, 29}, 0.2, {1, 0.6000000000000001, 6}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
