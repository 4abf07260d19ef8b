#include "Support/FixtureAppsSession.h"
#include "Support/SessionProcess.h"
#include "Support/TapTimeouts.h"
#include "Support/WaitFor.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"

#include "LunketCore/DirectionLayer.h"
#include "LunketCore/TerminalPresets.h"
#include "Platform/OwnEventMarkers.h"
#include "Platform/RunLoop.h"
#include "Tavrin/Keyboard/KeyboardTap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

using Json = nlohmann::json;
using LunketCore::KeyboardTrigger;
using LunketCore::MappingRule;
using LunketCore::Shortcut;
using Tavrin::KeyboardTap;
namespace KeyCode = SystemValues::KeyCode;
namespace Flag = SystemValues::EventFlag;

namespace {

constexpr auto stateFile = "state.json";

MappingRule rule(Shortcut source, Shortcut target, std::optional<std::string> bundleID = std::nullopt,
                 std::optional<KeyboardTrigger> trigger = std::nullopt) {
    MappingRule r(Base::Uuid::random(), "", std::move(bundleID), std::move(source), std::move(target), true,
                  std::nullopt);
    r.trigger = trigger;
    return r;
}

const Shortcut controlH(KeyCode::H, Flag::Control, "H");
const Shortcut left(KeyCode::LeftArrow, 0, "←");
const Shortcut commandLeft(KeyCode::LeftArrow, Flag::Command, "←");
const Shortcut controlM(KeyCode::M, Flag::Control, "M");

// The program's keyboard tap in this test process, as an application of a private session, with
// the input fixture in front recording what reaches it.
class KeyboardRemapping : public TestSupport::FixtureAppsSession {
protected:
    void SetUp() override {
        FixtureAppsSession::SetUp();
        KeyboardTap::Outputs heard;
        heard.onMapping = [this](const std::string &text) { mappings.push_back(text); };
        tap = KeyboardTap::create(program(), std::move(heard));
        tap->start();
        ASSERT_TRUE(tap->isListening());
        auto &fixture = start(inRoot(SimDesktopFixtures::inputFixtureExecutable), {output().string()});
        ASSERT_TRUE(waitForOutput(stateFile, [](const Json &s) { return s.contains("commandNonce"); }));
        ASSERT_TRUE(TestSupport::waitFor([&] { return frontPid() == fixture.pid(); }));
    }
    void TearDown() override {
        if (tap)
            tap->stop();
        tap.reset();
        FixtureAppsSession::TearDown();
    }

    // Key down and up through the hardware path, with a modifier held around it.
    void pressWith(int modifier, int code) {
        control({"key", "down", std::to_string(modifier)});
        control({"key", "press", std::to_string(code)});
        control({"key", "up", std::to_string(modifier)});
    }
    void pressWithControl(int code) { pressWith(KeyCode::Control, code); }
    static Json keyDowns(const Json &state) {
        Json downs = Json::array();
        for (const auto &e : state.value("events", Json::array()))
            if (e.value("type", 0) == 10)
                downs.push_back(e);
        return downs;
    }
    bool received(const Json &expected, const std::string &file = stateFile) {
        return waitForOutput(file, [&](const Json &s) { return keyDowns(s) == expected; });
    }
    static Json ours(int key, std::uint64_t flags) {
        Json entry = {
            {"type", 10}, {"key", key}, {"userData", Platform::EventMarker::Keyboard}, {"rawFlags", flags}};
        if (flags & Flag::ModifierMask)
            entry["flags"] = flags & Flag::ModifierMask;
        return entry;
    }

    // Runs none of the main thread's work, where the tap answers, until the desktop has logged
    // switching it off.
    bool holdTheMainThreadUntilTheTapIsSwitchedOff() {
        return TestSupport::waitHoldingTheThread(
            [&] { return !TestSupport::tapTimeouts(root(), programOptions().bundleIdentifier).empty(); },
            TestSupport::programTimeout);
    }

    std::shared_ptr<KeyboardTap> tap;
    std::vector<std::string> mappings;
};

// ⌃H arrives as Left Arrow with the arrow bits and the keyboard marker; the ⌃H itself never does.
TEST_F(KeyboardRemapping, AGlobalRuleTurnsControlHIntoLeftArrow) {
    tap->setRules({rule(controlH, left)}, true);
    pressWithControl(KeyCode::H);
    EXPECT_TRUE(received(Json::array({ours(KeyCode::LeftArrow, Flag::ArrowKey)}))) << read(stateFile).dump();
}

// A rule scoped to the fixture fires there, and not while the Finder is in front.
TEST_F(KeyboardRemapping, AnApplicationRuleFiresOnlyInItsApplication) {
    tap->setRules({rule(controlH, left, std::string(SimDesktopFixtures::inputFixture))}, true);
    pressWithControl(KeyCode::H);
    ASSERT_TRUE(received(Json::array({ours(KeyCode::LeftArrow, Flag::ArrowKey)})));
    const pid_t finder = launch("com.apple.finder");
    ASSERT_TRUE(TestSupport::waitFor([&] { return frontPid() == finder; }));
    mappings.clear();
    pressWithControl(KeyCode::H);
    EXPECT_TRUE(TestSupport::waitFor([&] { return !mappings.empty(); }));
    EXPECT_EQ(mappings, std::vector<std::string>{"访达：收到 ⌃H · 未匹配启用的规则"});
}

// The arrow layer acts everywhere; a terminal preset scoped to a terminal acts only there, and the
// same stroke reaches another application as it was typed.
TEST_F(KeyboardRemapping, TheArrowLayerAndATerminalPresetActInATerminal) {
    auto rules = LunketCore::DirectionLayer::rules();
    LunketCore::Configuration presets;
    LunketCore::TerminalPresets::install(presets);
    auto lineStart = presets.rules.front(); // ⌘← sends ⌃A
    ASSERT_EQ(lineStart.source.keyCode(), KeyCode::LeftArrow);
    lineStart.enabled = true;
    lineStart.bundleID = std::string(SimDesktopFixtures::terminalFixture);
    rules.push_back(lineStart);
    tap->setRules(rules, true);

    const std::string terminalState = "terminal/state.json";
    std::filesystem::create_directories(output() / "terminal");
    auto &terminal =
        start(inRoot(SimDesktopFixtures::terminalFixtureExecutable), {(output() / "terminal").string()});
    ASSERT_TRUE(waitForOutput(terminalState, [](const Json &s) { return s.contains("commandNonce"); }));
    ASSERT_TRUE(TestSupport::waitFor([&] { return frontPid() == terminal.pid(); }));
    pressWithControl(KeyCode::J);
    pressWith(KeyCode::Command, KeyCode::LeftArrow);
    EXPECT_TRUE(
        received(Json::array({ours(KeyCode::DownArrow, Flag::ArrowKey), ours(KeyCode::A, Flag::Control)}),
                 terminalState))
        << read(terminalState).dump();

    const pid_t input = launch(SimDesktopFixtures::inputFixture);
    ASSERT_TRUE(TestSupport::waitFor([&] { return frontPid() == input; }));
    pressWith(KeyCode::Command, KeyCode::LeftArrow);
    EXPECT_TRUE(waitForOutput(stateFile, [](const Json &s) {
        const Json downs = keyDowns(s);
        return downs.size() == 1 && downs[0]["key"] == KeyCode::LeftArrow && !downs[0].contains("userData");
    })) << read(stateFile).dump();
}

// A key bound to a window action runs it on the front application: the fixture's window takes the
// right half of its display, and the key itself never arrives.
TEST_F(KeyboardRemapping, AKeyBoundToAnActionPutsTheFrontWindowInTheRightHalf) {
    auto bound = rule(controlM, Shortcut());
    bound.action = Domvel::Action::rightHalf;
    tap->setRules({bound}, true);
    pressWithControl(KeyCode::M);
    const auto visible = program().displays().displays().front().visibleFrame;
    const auto inRightHalf = [&] {
        for (const auto &w : control({"window", "list"}))
            if (w["ownerPid"] == frontPid() && w["level"] == 0)
                return std::abs(w["frame"][0].get<double>() - (visible.x + visible.width / 2)) <= 1 &&
                       std::abs(w["frame"][2].get<double>() - visible.width / 2) <= 1;
        return false;
    };
    EXPECT_TRUE(TestSupport::waitFor(inRightHalf)) << control({"window", "list"}).dump();
    EXPECT_TRUE(TestSupport::waitFor([&] { return !mappings.empty(); }));
    EXPECT_EQ(keyDowns(read(stateFile)), Json::array());
}

// The single-press output leaves from the decision thread at its deadline while the main thread
// (which runs the tap) is blocked; the tap that the system switched off meanwhile comes back.
TEST_F(KeyboardRemapping, TheDecisionThreadPostsOnTimeWhileTheMainThreadIsBusy) {
    expectProgramTapTimeout();
    // The decision's waiter sleeps as the real one does, but only once the main thread is busy.
    std::promise<void> busy;
    std::shared_future<void> mainThreadBusy = busy.get_future().share();
    tap->stop();
    KeyboardTap::Options options;
    options.waiter = [mainThreadBusy](std::chrono::nanoseconds wait, std::function<void()> wake) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        std::thread([=] {
            mainThreadBusy.wait();
            Tavrin::DoublePressTimer::sleepingThread(
                std::max(deadline - std::chrono::steady_clock::now(), std::chrono::nanoseconds(0)), wake);
        }).detach();
    };
    tap = KeyboardTap::create(program(), {}, options);
    tap->start();
    ASSERT_TRUE(tap->isListening());
    tap->setRules(
        {rule(controlH, left, std::nullopt, KeyboardTrigger::doublePress), rule(controlH, commandLeft)},
        true);
    pressWithControl(KeyCode::H);
    ASSERT_TRUE(TestSupport::waitFor(
        [&] { return tap->inspectEngine([](const auto &e) { return e.pendingTime().has_value(); }); }));
    // From here on the main thread runs none of its work until the single press has arrived.
    busy.set_value();
    const Json single = Json::array({ours(KeyCode::LeftArrow, Flag::Command | Flag::ArrowKey)});
    TestSupport::waitHoldingTheThread([&] { return keyDowns(read(stateFile)) == single; },
                                      TestSupport::programTimeout);
    EXPECT_EQ(keyDowns(read(stateFile)), single);
    EXPECT_TRUE(
        TestSupport::waitFor([&] { return tap->diagnostics().timeoutCount() >= 1 && tap->isListening(); }));
    pressWithControl(KeyCode::H);
    pressWithControl(KeyCode::H);
    EXPECT_TRUE(received(Json::array({ours(KeyCode::LeftArrow, Flag::Command | Flag::ArrowKey),
                                      ours(KeyCode::LeftArrow, Flag::ArrowKey)})));
}

// The fixture's guard: a test during which the program's main thread held a key past the tap's
// time-out fails, however its own checks went, unless it said it means to hold the program. The
// two held tests run only when `GuardedByTheTapTimeout` starts this executable for them.
TEST_F(KeyboardRemapping, DISABLED_HoldsTheMainThreadWhileAKeyArrives) {
    tap->setRules({rule(controlH, left)}, true);
    pressWithControl(KeyCode::H);
    EXPECT_TRUE(holdTheMainThreadUntilTheTapIsSwitchedOff());
}

TEST_F(KeyboardRemapping, DISABLED_HoldsTheMainThreadWhileAKeyArrivesAsItMeansTo) {
    expectProgramTapTimeout();
    tap->setRules({rule(controlH, left)}, true);
    pressWithControl(KeyCode::H);
    EXPECT_TRUE(holdTheMainThreadUntilTheTapIsSwitchedOff());
}

TEST(KeyboardRemappingGuard, GuardedByTheTapTimeout) {
    TestSupport::expectTheGuardToFail(
        "KeyboardRemapping.DISABLED_HoldsTheMainThreadWhileAKeyArrives",
        "KeyboardRemapping.DISABLED_HoldsTheMainThreadWhileAKeyArrivesAsItMeansTo");
}

// Another process's active keyboard tap at the head makes the program rebuild once and sit in
// front again.
TEST_F(KeyboardRemapping, AForeignKeyboardTapAheadIsOvertakenOnce) {
    const pid_t foreign = launch(SimDesktopFixtures::foreignTapFixture, false, true, {output().string()});
    EXPECT_TRUE(TestSupport::waitFor([&] { return tap->diagnostics().rebuildCount() == 1; }));
    const Json head = control({"taps"}).at(0);
    EXPECT_EQ(head["tappingProcess"], program().workspace().currentApplication()->processIdentifier());
    EXPECT_EQ(head["eventsOfInterest"], KeyboardTap::keyboardEventMask);
    TestSupport::waitFor([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(tap->diagnostics().rebuildCount(), 1);
    EXPECT_TRUE(program().client().terminate(foreign));
}

// A bare Fn output comes from the virtual HID keyboard on version 15, whose echo the tap lets
// through untouched, and as a posted flags change below 15.
TEST_F(KeyboardRemapping, ABareFnOutputUsesTheVirtualKeyboardFromVersionFifteen) {
    std::vector<std::string> seen;
    auto watcher = program().events().createTap(
        SystemValues::TapPoint::Session, SystemValues::TapPlacement::Tail,
        SystemValues::TapOptions::ListenOnly,
        SystemValues::eventMaskBit(SystemValues::EventType::FlagsChanged), [&](SystemValues::Event &event) {
            const bool ours = event.integerField(SystemValues::EventField::SourceUserData) ==
                              Platform::EventMarker::Keyboard;
            seen.push_back(std::string(ours ? "posted " : "device ") +
                           ((event.flags & Flag::SecondaryFn) ? "down" : "up"));
            return Platform::TapVerdict::pass;
        });
    watcher->attach(Platform::RunLoop::main());
    for (const char *version : {"15.0", "14.6"}) {
        SCOPED_TRACE(version);
        tap->stop();
        control({"os-version", "set", version});
        std::vector<std::string> outputs;
        // A tap of its own per version, which tells this round its Fn outputs.
        KeyboardTap::Outputs heard;
        heard.onFunctionOutput = [&](bool, const std::string &text) { outputs.push_back(text); };
        tap = KeyboardTap::create(program(), std::move(heard));
        tap->start();
        tap->setRules({rule(Shortcut(KeyCode::Escape, 0, "⎋"), Shortcut(KeyCode::Function, 0, "fn"))}, true);
        const bool virtualDevice = std::string(version) == "15.0";
        if (virtualDevice) { // the device becomes ready a moment after it was created
            ASSERT_TRUE(TestSupport::waitFor([&] { return tap->virtualKeyboardReady(); }));
        }
        seen.clear();
        const auto expected = virtualDevice ? std::vector<std::string>{"device down", "device up"}
                                            : std::vector<std::string>{"posted down", "posted up"};
        // The session times a tap out after a second: a press the system passed on because the tap
        // was late never reached the rule, so it is made again once the tap listens again.
        long timeouts = tap->diagnostics().timeoutCount();
        control({"key", "press", std::to_string(KeyCode::Escape)});
        EXPECT_TRUE(TestSupport::waitFor([&] {
            if (seen.empty() && outputs.empty() && tap->diagnostics().timeoutCount() > timeouts &&
                tap->isListening()) {
                timeouts = tap->diagnostics().timeoutCount();
                control({"key", "press", std::to_string(KeyCode::Escape)});
            }
            return seen == expected;
        })) << ::testing::PrintToString(seen);
        EXPECT_EQ(outputs, virtualDevice ? std::vector<std::string>{"虚拟 HID Fn 已进入事件流"}
                                         : std::vector<std::string>{});
    }
}

} // namespace
