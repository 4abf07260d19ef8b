#include "Support/FixtureAppsSession.h"
#include "Support/WaitFor.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"

#include "Platform/OwnEventMarkers.h"
#include "Platform/RunLoop.h"
#include "Tavrin/Pointer/MouseTap.h"

#include <gtest/gtest.h>

using Json = nlohmann::json;
using LunketCore::InputPreferences;
using Tavrin::MouseTap;
using TestSupport::waitFor;

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace MouseTapE2ETests {

namespace {

constexpr auto stateFile = "state.json";

// The program's wheel tap in this test process, as an application of a private session, with the
// pointer over the input fixture's scroll area, which records the wheel events reaching it.
class WheelScrolling : public TestSupport::FixtureAppsSession {
protected:
    void SetUp() override {
        FixtureAppsSession::SetUp();
        tap = MouseTap::create(program(),
                               {.onInput = [this](const std::string &text) { inputs.push_back(text); }});
        tap->start();
        ASSERT_TRUE(tap->isListening());
        auto &fixture = start(inRoot(SimDesktopFixtures::inputFixtureExecutable), {output().string()});
        ASSERT_TRUE(waitForOutput(stateFile, [](const Json &s) { return s.contains("commandNonce"); }));
        ASSERT_TRUE(waitFor([&] { return frontPid() == fixture.pid(); }));
        const Json s = reset();
        control({"pointer", std::to_string(s["x"].get<double>() - 240 + 250),
                 std::to_string(s["y"].get<double>() - 160 + 250)});
    }
    void TearDown() override {
        if (tap)
            tap->stop();
        tap.reset();
        FixtureAppsSession::TearDown();
    }

    // Puts the scroll area back at 800 and clears the fixture's record of events.
    Json reset() {
        const std::string nonce = "7C1D2E3F-4A5B-4C6D-8E9F-" + std::to_string(100000000000 + ++commands);
        writeAtomically("command.json", Json{{"nonce", nonce}, {"scroll", 800}, {"scrollX", 0}}.dump());
        EXPECT_TRUE(waitForOutput(stateFile, [&](const Json &s) { return s["commandNonce"] == nonce; }));
        return read(stateFile);
    }

    // The wheel events that reached the fixture once it has stopped receiving any.
    Json wheelEvents() {
        Json last;
        EXPECT_TRUE(waitFor(
            [&] {
                Json now = read(stateFile).value("events", Json::array());
                const bool settled = now == last && !tap->isSmoothing() && !now.empty();
                last = std::move(now);
                return settled;
            },
            std::chrono::seconds(5), std::chrono::milliseconds(100)));
        return last;
    }

    static Json marked(std::initializer_list<int> steps) {
        Json events = Json::array();
        for (int y : steps)
            events.push_back({{"type", 22}, {"y", y}, {"userData", Platform::EventMarker::Wheel}});
        return events;
    }

    std::shared_ptr<MouseTap> tap;
    std::vector<std::string> inputs;
    int commands = 0;
};

TEST_F(WheelScrolling, WithoutSmoothingANotchArrivesScaledAndReversed) {
    InputPreferences preferences;
    preferences.smooth = false;
    preferences.reverseVertical = true;
    preferences.speed = 2;
    tap->setPreferences(preferences);
    control({"scroll", "lines", "1"});
    EXPECT_EQ(wheelEvents(), Json::array({{{"type", 22}, {"y", -2}}}));
    EXPECT_EQ(inputs, std::vector<std::string>{"鼠标滚轮 → 直接滚动"});
}

TEST_F(WheelScrolling, ASmoothedNotchArrivesAsAMarkedTrainOfItsWholeDistanceAndTheTimerStops) {
    control({"scroll", "lines", "1"});
    EXPECT_EQ(wheelEvents(), marked({3, 2, 2, 1, 1, 1, 1, 1}));
    // The fixture hears an event before its area takes it.
    EXPECT_TRUE(waitForOutput(stateFile, [](const Json &s) { return s["scroll"] == 800 - 12; }));
    EXPECT_FALSE(tap->isSmoothing());
    EXPECT_EQ(inputs, std::vector<std::string>{"鼠标滚轮 → 平滑滚动"});
}

// Once another application is in front the train's events would go there, so what the tap posts is
// counted by a listening tap of the test behind it.
TEST_F(WheelScrolling, SwitchingTheFrontApplicationMidTrainStopsIt) {
    std::int64_t posted = 0;
    auto listener = program().events().createTap(
        SystemValues::TapPoint::Session, SystemValues::TapPlacement::Tail,
        SystemValues::TapOptions::ListenOnly,
        SystemValues::eventMaskBit(SystemValues::EventType::ScrollWheel), [&](SystemValues::Event &event) {
            if (event.integerField(SystemValues::EventField::SourceUserData) == Platform::EventMarker::Wheel)
                posted += event.integerField(SystemValues::EventField::ScrollPointDeltaAxis1);
            return Platform::TapVerdict::pass;
        });
    ASSERT_TRUE(listener);
    listener->attach(Platform::RunLoop::main());
    InputPreferences slowest;
    slowest.smoothing = 1;
    tap->setPreferences(slowest);
    control({"scroll", "lines", "10"});
    ASSERT_TRUE(waitForOutput(stateFile, [](const Json &s) { return !s["events"].empty(); }));
    control({"activate", "com.apple.finder"});
    ASSERT_TRUE(waitFor([&] { return !tap->isSmoothing(); }));
    waitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_GT(posted, 0);
    EXPECT_LT(posted, 120);
    listener->invalidate();
}

TEST_F(WheelScrolling, ATrackpadScrollArrivesUntouched) {
    InputPreferences preferences;
    preferences.reverseVertical = true;
    preferences.speed = 3;
    tap->setPreferences(preferences);
    control({"scroll", "pixels", "30"});
    EXPECT_EQ(wheelEvents(), Json::array({{{"type", 22}, {"y", 30}}}));
    EXPECT_TRUE(inputs.empty());
}

} // namespace

} // namespace MouseTapE2ETests
