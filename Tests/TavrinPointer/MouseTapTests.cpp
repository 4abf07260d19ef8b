/*
 * Sends wheel events through a MouseTap on a fake desktop and checks whether they pass unchanged,
 * arrive scaled, or are swallowed and replaced by a train of small pixel events. scroll() injects
 * one event and settles; train() then lets the smoothing timer run to its end and reads the pixel
 * steps from the deliveries. The decision table looks at single events, and the tests after it
 * follow the remainder of a smoothed notch: what adds to it, what drops it and what stops the
 * timer.
 */
#include "Tavrin/Pointer/MouseTap.h"

#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/OwnEventMarkers.h"
#include "Support/WaitFor.h"
#include "SystemValues/EventConstants.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using LunketCore::InputPreferences;
using PlatformFakes::FakeApplication;
using PlatformFakes::FakeDesktop;
using SystemValues::Event;
using Tavrin::MouseTap;
namespace Field = SystemValues::EventField;

constexpr SystemValues::Point origin{400, 300};

// The location and the Command flag are set so that the train test can check that both are carried
// over to the pixel events made from the notch.
Event notch(int vertical, SystemValues::Point at = origin, int horizontal = 0) {
    auto event = Event::scroll(SystemValues::ScrollUnit::Line, vertical, horizontal);
    event.location = at;
    event.flags |= SystemValues::EventFlag::Command;
    return event;
}

// Smoothing is on in default preferences, so rows about scaling switch it off to see the notch
// itself arrive.
InputPreferences direct() {
    InputPreferences preferences;
    preferences.smooth = false;
    return preferences;
}

class MouseTapTest : public testing::Test {
protected:
    // No preferences are set here, so tests that don't set their own run with the tap's defaults,
    // which smooth a notch.
    void SetUp() override {
        desktop.workspace().setFrontmost(front);
        tap->start();
        desktop.settle();
        ASSERT_TRUE(tap->isListening());
    }

    void scroll(const Event &event) {
        desktop.events().inject(event);
        desktop.settle();
    }

    std::vector<Event> arrived() {
        std::vector<Event> events;
        for (const auto &delivery : desktop.events().deliveries())
            events.push_back(delivery.event);
        return events;
    }

    // Lets the smoothing timer run until the train ends, then answers the vertical pixel steps.
    std::vector<std::int64_t> train() {
        // From here on the desktop settles by itself while waitFor polls, and this is not switched
        // back. A train that doesn't end within two seconds fails the test instead of hanging it.
        desktop.setAutoSettle(true);
        EXPECT_TRUE(TestSupport::waitFor([&] { return !tap->isSmoothing(); }, std::chrono::seconds(2)));
        desktop.settle();
        std::vector<std::int64_t> steps;
        // Reads the deliveries of the whole test, not just those since the call; a swallowed notch
        // leaves no entry among them.
        for (const auto &event : arrived())
            steps.push_back(event.integerField(Field::ScrollPointDeltaAxis1));
        return steps;
    }

    static std::int64_t sum(const std::vector<std::int64_t> &steps) {
        // The 64-bit start value makes accumulate add in 64 bits; a plain 0 would make it add in
        // int.
        return std::accumulate(steps.begin(), steps.end(), std::int64_t{0});
    }

    FakeDesktop desktop;
    std::shared_ptr<FakeApplication> front =
        desktop.workspace().addApplication(FakeApplication::Setup::of(501, "com.example.front"));
    std::vector<std::string> inputs;
    std::shared_ptr<MouseTap> tap =
        MouseTap::create(desktop, {.onInput = [this](const std::string &text) { inputs.push_back(text); }});
};

struct Decision {
    const char *name;
    InputPreferences preferences;
    Event event;
    // The vertical line and point deltas that arrive; none when the event is swallowed.
    std::optional<std::pair<std::int64_t, std::int64_t>> arrives;
    std::vector<std::string> inputs;
};

// Works on a copy, so a row can start from direct() or the defaults and state just its difference.
// The generic lambdas convert to the function pointer because they capture nothing.
InputPreferences with(InputPreferences preferences, void (*change)(InputPreferences &)) {
    change(preferences);
    return preferences;
}

// Carries the marker that the tap puts on its own pixel events. The table expects such an event to
// pass unscaled and unreported even with smoothing on, which keeps the tap from smoothing its own
// output again.
Event marked(Event event) {
    event.setIntegerField(Field::SourceUserData, Platform::EventMarker::Wheel);
    return event;
}

const std::string directText = "鼠标滚轮 → 直接滚动";
const std::string smoothText = "鼠标滚轮 → 平滑滚动";

class MouseTapDecisions : public MouseTapTest, public testing::WithParamInterface<Decision> {};

TEST_P(MouseTapDecisions, PassScaleOrSwallow) {
    const auto &c = GetParam();
    tap->setPreferences(c.preferences);
    scroll(c.event);
    const auto events = arrived();
    if (c.arrives) {
        ASSERT_EQ(events.size(), 1u);
        // Line and point deltas must scale together: at reversed double speed, 1 and 10 become -2
        // and -20.
        EXPECT_EQ(events[0].integerField(Field::ScrollDeltaAxis1), c.arrives->first);
        EXPECT_EQ(events[0].integerField(Field::ScrollPointDeltaAxis1), c.arrives->second);
    } else {
        EXPECT_TRUE(events.empty());
    }
    EXPECT_EQ(inputs, c.inputs);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MouseTapDecisions,
    testing::Values(
        Decision{"direct", direct(), notch(1), std::pair{1, 10}, {directText}},
        Decision{"direct_reversed_double_speed",
                 with(direct(),
                      [](auto &p) {
                          p.reverseVertical = true;
                          p.speed = 2;
                      }),
                 notch(1),
                 std::pair{-2, -20},
                 {directText}},
        Decision{"horizontal_reversal_leaves_vertical",
                 with(direct(), [](auto &p) { p.reverseHorizontal = true; }),
                 notch(1),
                 std::pair{1, 10},
                 {directText}},
        Decision{"smoothed_notch_is_swallowed", InputPreferences{}, notch(1), std::nullopt, {smoothText}},
        Decision{"trackpad_untouched",
                 with(InputPreferences{}, [](auto &p) { p.reverseVertical = true; }),
                 Event::scroll(SystemValues::ScrollUnit::Pixel, 7, 0),
                 std::pair{1, 7},
                 {}},
        Decision{"master_switch_off",
                 with(InputPreferences{}, [](auto &p) { p.enabled = false; }),
                 notch(1),
                 std::pair{1, 10},
                 {}},
        Decision{"mouse_switch_off",
                 with(direct(), [](auto &p) { p.mouseEnabled = false; }),
                 notch(-1),
                 std::pair{-1, -10},
                 {}},
        Decision{"own_wheel_event", InputPreferences{}, marked(notch(1)), std::pair{1, 10}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MouseTapTest, ASmoothedNotchArrivesAsAMarkedPixelTrainAndTheTimerStopsAtRest) {
    scroll(notch(1));
    EXPECT_TRUE(tap->isSmoothing());
    // The steps shrink as the train runs out and add up to 12, the distance of one notch that the
    // second-notch table builds on.
    EXPECT_EQ(train(), (std::vector<std::int64_t>{3, 2, 2, 1, 1, 1, 1, 1}));
    for (const auto &event : arrived()) {
        EXPECT_EQ(event.integerField(Field::SourceUserData), Platform::EventMarker::Wheel);
        EXPECT_EQ(event.location, origin);
        EXPECT_TRUE(event.flags & SystemValues::EventFlag::Command);
        EXPECT_EQ(event.integerField(Field::ScrollPointDeltaAxis2), 0);
    }
    EXPECT_FALSE(tap->isSmoothing());
}

struct SecondNotch {
    const char *name;
    Event event;
    std::int64_t distance;
};

class MouseTapSecondNotch : public MouseTapTest, public testing::WithParamInterface<SecondNotch> {};

// Nothing of the first notch has been delivered when the second comes in, so its full 12 is still
// open. Adding gives 12 + 12 = 24; dropping leaves 12, or -12 after a reversal.
TEST_P(MouseTapSecondNotch, AddsToTheRemainderOrDropsIt) {
    scroll(notch(1));
    scroll(GetParam().event);
    EXPECT_EQ(sum(train()), GetParam().distance);
}

// The first two rows sit on either side of the limit: 80 points from the first notch still adds,
// 81 drops the remainder.
INSTANTIATE_TEST_SUITE_P(Table, MouseTapSecondNotch,
                         testing::Values(SecondNotch{"nearby_adds", notch(1, {origin.x + 80, origin.y}), 24},
                                         SecondNotch{"pointer_jump_drops",
                                                     notch(1, {origin.x, origin.y + 81}), 12},
                                         SecondNotch{"reversal_drops", notch(-1), -12}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MouseTapTest, SwitchingTheFrontApplicationStopsTheTrainAtTheNextTick) {
    scroll(notch(1));
    auto other = desktop.workspace().addApplication(FakeApplication::Setup::of(502, "com.example.other"));
    desktop.workspace().setFrontmost(other);
    // The notch itself was swallowed, so any delivery here would be a pixel step sent to the wrong
    // application.
    EXPECT_TRUE(train().empty());
}

TEST_F(MouseTapTest, EveryOtherEndOfSmoothingDropsTheRemainder) {
    scroll(notch(1));
    // Handing over preferences is enough to end the train, even when they are plain defaults.
    tap->setPreferences(InputPreferences{});
    EXPECT_FALSE(tap->isSmoothing());

    scroll(notch(1));
    // The system's switch-off ends the smoothing, yet after settling the tap is listening again,
    // so the next notch can be smoothed as usual.
    desktop.events().disableTap(desktop.events().ownTaps().front()->identifier());
    desktop.settle();
    EXPECT_FALSE(tap->isSmoothing());
    EXPECT_TRUE(tap->isListening());

    scroll(notch(1));
    tap->stop();
    EXPECT_FALSE(tap->isSmoothing());
    EXPECT_FALSE(tap->isListening());
    // Covers the three notches above together: none of their remainders may have leaked out as a
    // pixel step.
    EXPECT_TRUE(train().empty());
}

TEST_F(MouseTapTest, APixelEventThatCannotBeMadeEndsTheTrain) {
    scroll(notch(1));
    // Set after the notch has gone in, so it hits the first pixel event. train() also checks that
    // smoothing ends, so a timer left running after the failure would show.
    desktop.events().failCreation(PlatformFakes::FakeEventSystem::Creation::scroll);
    EXPECT_TRUE(train().empty());
}

TEST_F(MouseTapTest, WithoutTrustStartRemovesTheTap) {
    desktop.trust().setTrusted(false);
    tap->start();
    EXPECT_FALSE(tap->isListening());
    EXPECT_TRUE(desktop.events().ownTaps().empty());
    desktop.trust().setTrusted(true);
    // The removal must not be final: once trust is back, another start() has to set up a listening
    // tap.
    tap->start();
    EXPECT_TRUE(tap->isListening());
}

} // namespace
