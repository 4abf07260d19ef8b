#include "Platform/TapPriority.h"

#include "Platform/Fakes/FakeDesktop.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Platform::TapPriority;
using Answer = TapPriority::RebuildLimit::Answer;
using SystemValues::TapOptions;
using SystemValues::TapPlacement;
using SystemValues::TapPoint;

struct Ask {
    double at;
    Answer expected;
};

// Two copies of the program overtaking each other answer every notice with a rebuild; the limit
// is what ends that exchange.
TEST(TapPriority, RebuildsOneASecondAndThreeAMinute) {
    const std::vector<Ask> asks{
        {10.0, Answer::rebuild},     {10.5, Answer::later},   {11.0, Answer::rebuild},
        {11.999, Answer::later},     {12.0, Answer::rebuild}, {13.0, Answer::suspended},
        {69.999, Answer::suspended}, {70.0, Answer::rebuild}, {70.5, Answer::suspended},
    };
    TapPriority::RebuildLimit limit;
    for (const auto &ask : asks)
        EXPECT_EQ(limit.ask(ask.at), ask.expected) << "at " << ask.at;
    EXPECT_DOUBLE_EQ(limit.nextAllowed(), 71.0);
}

// Only an enabled active filter of another process at the HID point, ahead of our tap and wanting
// one of our keys, takes the head from us.
TEST(TapPriority, OnlyAnEnabledForeignKeyFilterAheadCounts) {
    constexpr std::uint64_t ours = 0b1100;
    constexpr std::uint64_t keys = 0b0100;
    const struct Case {
        const char *name;
        TapPoint point;
        TapPlacement placement;
        TapOptions options;
        std::uint64_t mask;
        bool disabled;
        bool ahead;
    } cases[] = {
        {"an active key filter ahead", TapPoint::HID, TapPlacement::Head, TapOptions::Default, keys, false,
         true},
        {"one that listens only", TapPoint::HID, TapPlacement::Head, TapOptions::ListenOnly, keys, false,
         false},
        {"one switched off", TapPoint::HID, TapPlacement::Head, TapOptions::Default, keys, true, false},
        {"one for other events", TapPoint::HID, TapPlacement::Head, TapOptions::Default, 0b0010, false,
         false},
        {"one behind ours", TapPoint::HID, TapPlacement::Tail, TapOptions::Default, keys, false, false},
        {"one at the session", TapPoint::Session, TapPlacement::Head, TapOptions::Default, keys, false,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PlatformFakes::FakeDesktop desktop;
        EXPECT_FALSE(TapPriority::foreignTapAhead(desktop, ours, keys)) << "without a tap of ours";
        auto own =
            desktop.events().createTap(TapPoint::HID, TapPlacement::Head, TapOptions::Default, ours,
                                       [](SystemValues::Event &) { return Platform::TapVerdict::pass; });
        ASSERT_NE(own, nullptr);
        auto foreign = desktop.events().addForeignTap(900, c.point, c.placement, c.options, c.mask);
        if (c.disabled)
            foreign->enable(false);
        EXPECT_EQ(TapPriority::foreignTapAhead(desktop, ours, keys), c.ahead);
    }
}

// Our tap is the one with our mask: another tap of this process at the head does not hide a
// foreign filter standing between it and ours.
TEST(TapPriority, OurTapIsKnownByItsMaskAmongTheProcesssTaps) {
    constexpr std::uint64_t ours = 0b1100;
    constexpr std::uint64_t sibling = 0b1000;
    constexpr std::uint64_t keys = 0b0100;
    PlatformFakes::FakeDesktop desktop;
    const auto pass = [](SystemValues::Event &) { return Platform::TapVerdict::pass; };
    auto own = desktop.events().createTap(TapPoint::HID, TapPlacement::Head, TapOptions::Default, ours, pass);
    desktop.events().addForeignTap(900, TapPoint::HID, TapPlacement::Head, TapOptions::Default, keys);
    auto other =
        desktop.events().createTap(TapPoint::HID, TapPlacement::Head, TapOptions::Default, sibling, pass);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(TapPriority::foreignTapAhead(desktop, ours, keys));
    EXPECT_FALSE(TapPriority::foreignTapAhead(desktop, sibling, keys));
}

// A check that comes within the second after a rebuild is not lost: it runs again once the
// second has passed, without another notice, and so does every later one (the waiting retry gives
// way to the next once it has run).
TEST(TapPriority, ACheckTooSoonAfterARebuildRebuildsOnceTheSecondHasPassed) {
    constexpr std::uint64_t ours = 0b1100;
    constexpr std::uint64_t keys = 0b0100;
    PlatformFakes::FakeDesktop desktop;
    auto own = desktop.events().createTap(TapPoint::HID, TapPlacement::Head, TapOptions::Default, ours,
                                          [](SystemValues::Event &) { return Platform::TapVerdict::pass; });
    ASSERT_NE(own, nullptr);
    desktop.events().addForeignTap(900, TapPoint::HID, TapPlacement::Head, TapOptions::Default, keys);
    int rebuilds = 0;
    TapPriority priority(desktop, ours, keys);
    priority.start({.holdsTap = [] { return true; }, .rebuild = [&] { ++rebuilds; }, .suspended = {}});
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round starts past the limit's minute, so only the spacing holds a rebuild back.
        desktop.clock().advance(TapPriority::RebuildLimit::window);
        priority.check();
        ASSERT_EQ(rebuilds, 2 * round - 1);
        // Half a millisecond before the second is over: the retry waits the rest of it.
        desktop.clock().advance(TapPriority::RebuildLimit::spacing - 0.0005);
        priority.check();
        EXPECT_EQ(rebuilds, 2 * round - 1);
        desktop.clock().advance(0.001);
        ASSERT_TRUE(TestSupport::waitFor([&] { return rebuilds == 2 * round; }));
    }
}

} // namespace
