#include "Tavrin/Switcher/ApplicationSwitcherTap.h"

#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/OwnEventMarkers.h"
#include "Support/WaitFor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace {

namespace EventFlag = SystemValues::EventFlag;
namespace EventType = SystemValues::EventType;
namespace KeyCode = SystemValues::KeyCode;
using Strings = std::vector<std::string>;
using Action = VontrelCore::KeyboardGesture::Action;

constexpr std::uint64_t command = EventFlag::Command;

std::string describe(const Action &action) {
    switch (action.kind()) {
    case Action::Kind::tab:
        return action.backwards() ? "tab back" : "tab";
    case Action::Kind::letter:
        return "letter " + action.letterText();
    case Action::Kind::cancel:
        return "cancel";
    case Action::Kind::release:
        return "release";
    }
    return "?";
}

// The tap over the fake desktop. Its callback runs where the fake settles (the test's thread), and
// its actions wait in the Qt queue until `drain`, which stands for a main thread that was busy.
class SwitcherTapTest : public ::testing::Test {
public:
    PlatformFakes::FakeDesktop desktop;
    std::atomic<bool> secure{false};
    Strings inputs;
    std::vector<bool> secureChanges;
    bool sessionOpen = false;
    // What a test hears of each health check.
    std::function<void(bool)> healthCheck;
    std::shared_ptr<Tavrin::ApplicationSwitcherTap> tap;

    void SetUp() override {
        desktop.workspace().addApplication(
            PlatformFakes::FakeApplication::Setup::of(501, "com.example.front", "Front"));
        desktop.workspace().setFrontmost(desktop.workspace().application(501));
        Tavrin::ApplicationSwitcherTap::Outputs outputs;
        outputs.onInput = [this](const Action &action) {
            inputs.push_back(describe(action));
            if (action.kind() == Action::Kind::tab)
                sessionOpen = true;
            else if (action.kind() != Action::Kind::letter)
                sessionOpen = false;
            return true;
        };
        outputs.isSessionOpen = [this] { return sessionOpen; };
        outputs.onSecureInputChange = [this](bool on) { secureChanges.push_back(on); };
        outputs.onHealthCheck = [this](bool enabled) {
            if (healthCheck)
                healthCheck(enabled);
        };
        tap = Tavrin::ApplicationSwitcherTap::create(desktop, std::move(outputs),
                                                     [this] { return secure.load(); });
        ASSERT_TRUE(tap->start());
        desktop.settle();
    }

    // Injects one event as the hardware sends it; whether it reached the front application.
    bool send(SystemValues::Event event) {
        desktop.events().clearRecords();
        desktop.events().inject(event);
        desktop.settle();
        return !desktop.events().deliveries().empty();
    }
    bool key(std::uint16_t code, bool down, std::uint64_t flags = 0) {
        auto event = SystemValues::Event::keyboard(code, down);
        event.flags = flags;
        return send(event);
    }
    bool flagsChanged(std::uint16_t code, std::uint64_t flags) {
        auto event = SystemValues::Event::keyboard(code, true);
        event.type = EventType::FlagsChanged;
        event.flags = flags;
        return send(event);
    }
    Strings drain() {
        QCoreApplication::processEvents();
        desktop.settle();
        QCoreApplication::processEvents();
        return std::exchange(inputs, {});
    }
    // The lines the system keeps; the state changes are debug lines.
    Strings log() {
        return desktop.logging().messages(Tavrin::ApplicationSwitcherTap::logCategory,
                                          Platform::LogEntry::Level::defaultLevel);
    }
};

TEST_F(SwitcherTapTest, SwallowsAtOnceAndDeliversInOrderWhenTheMainThreadIsFree) {
    const std::vector<bool> reached = {key(KeyCode::Tab, true, command), key(KeyCode::Tab, false, command),
                                       key(KeyCode::F, true, command), key(KeyCode::F, false, command),
                                       flagsChanged(KeyCode::Command, 0)};
    EXPECT_EQ(reached, (std::vector<bool>{false, false, false, false, true}));
    EXPECT_TRUE(inputs.empty()); // nothing reached the main thread yet
    EXPECT_EQ(drain(), (Strings{"tab", "letter F", "release"}));

    // With no session, a Command release and Escape pass without an action.
    EXPECT_TRUE(flagsChanged(KeyCode::Command, 0));
    EXPECT_TRUE(key(KeyCode::Escape, true));
    EXPECT_TRUE(drain().empty());
}

TEST_F(SwitcherTapTest, TheProgramsOwnKeysPassUntouched) {
    auto event = SystemValues::Event::keyboard(KeyCode::Tab, true);
    event.flags = command;
    event.setIntegerField(SystemValues::EventField::SourceUserData, Platform::EventMarker::Keyboard);
    EXPECT_TRUE(send(event));
    EXPECT_TRUE(drain().empty());
}

TEST_F(SwitcherTapTest, ActionsQueuedBeforeAStopOrADisableAreDropped) {
    key(KeyCode::Tab, true, command);
    tap->stop();
    EXPECT_TRUE(drain().empty()); // stop delivers no cancel either

    ASSERT_TRUE(tap->start());
    key(KeyCode::Tab, true, command); // a session opens on the input thread's guess
    desktop.events().disableTap(desktop.events().ownTaps().front()->identifier());
    desktop.settle();
    // The stale tab is dropped; the cancel closes what can no longer receive its keys.
    EXPECT_EQ(drain(), Strings{"cancel"});
    EXPECT_TRUE(tap->isEnabled());
    EXPECT_EQ(log().back(), "event=tapDisabled type=4294967294");
    // The swallowed Tab's key-up was forgotten with the reset, so it passes.
    EXPECT_TRUE(key(KeyCode::Tab, false, command));
}

// Nobody but the health check calls start here: every two seconds from the first start it notices
// secure input, and once secure input ends it brings the tap back.
TEST_F(SwitcherTapTest, SecureInputPausesTheTapAndTheHealthCheckBringsItBack) {
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> checks{Clock::now()}; // just after the first start
    healthCheck = [&](bool) { checks.push_back(Clock::now()); };
    key(KeyCode::Tab, true, command);
    drain();
    secure = true;
    ASSERT_TRUE(TestSupport::waitFor([&] { return !secureChanges.empty(); }));
    EXPECT_EQ(drain(), Strings{"cancel"});
    EXPECT_EQ(secureChanges, std::vector<bool>{true});
    EXPECT_TRUE(desktop.events().ownTaps().empty());
    EXPECT_EQ(log().back(), "event=secureInputChanged active=true");

    secure = false;
    ASSERT_TRUE(TestSupport::waitFor([&] { return desktop.events().ownTaps().size() == 1u; }));
    EXPECT_EQ(secureChanges, (std::vector<bool>{true, false}));
    EXPECT_TRUE(tap->isEnabled());
    // A coarse timer may come a little early; a loaded machine makes it late, never by much.
    ASSERT_EQ(checks.size(), 3u);
    for (std::size_t i = 1; i < checks.size(); ++i) {
        EXPECT_GT(checks[i] - checks[i - 1], std::chrono::milliseconds(1800)) << i;
        EXPECT_LT(checks[i] - checks[i - 1], std::chrono::milliseconds(2600)) << i;
    }
}

TEST_F(SwitcherTapTest, InstallFailuresAreLoggedOncePerRun) {
    tap->stop();
    desktop.events().failTapCreation(2);
    EXPECT_FALSE(tap->start());
    EXPECT_FALSE(tap->start());
    EXPECT_TRUE(tap->start());
    tap->stop();
    desktop.events().failTapCreation(1);
    EXPECT_FALSE(tap->start());
    EXPECT_EQ(log(),
              (Strings{"event=installed", "event=installFailed", "event=installed", "event=installFailed"}));
}

// Each state the tap passes through is named, once, in a debug line; the accessors read it.
TEST_F(SwitcherTapTest, TheLifecycleNamesEachStateItEnters) {
    using State = Tavrin::ApplicationSwitcherTap::State;
    EXPECT_EQ(tap->state(), State::running);
    secure = true;
    tap->start();
    EXPECT_TRUE(tap->secureInput());
    secure = false;
    desktop.trust().setTrusted(false);
    tap->start();
    EXPECT_EQ(tap->state(), State::waiting);
    desktop.trust().setTrusted(true);
    desktop.events().failTapCreation(2);
    tap->start();
    desktop.trust().setTrusted(false);
    tap->start(); // no creation tried: still a run of failures
    EXPECT_TRUE(tap->installFailed());
    desktop.trust().setTrusted(true);
    tap->start();
    tap->start();
    tap->stop();
    EXPECT_EQ(
        desktop.logging().stateChanges(Tavrin::ApplicationSwitcherTap::logCategory),
        (Strings{"from=stopped on=start to=running", "from=running on=secureInput to=pausedForSecureInput",
                 "from=pausedForSecureInput on=secureInput to=waiting",
                 "from=waiting on=start to=installFailed", "from=installFailed on=start to=running",
                 "from=running on=stop to=stopped"}));
    EXPECT_EQ(log(),
              (Strings{"event=installed", "event=secureInputChanged active=true",
                       "event=secureInputChanged active=false", "event=installFailed", "event=installed"}));
}

TEST_F(SwitcherTapTest, OnlyAForeignActiveKeyFilterAheadMovesTheTapBack) {
    using SystemValues::TapOptions;
    using SystemValues::TapPlacement;
    using SystemValues::TapPoint;
    using SystemValues::EventMask::KeyTransitions;
    const auto ownTap = [this] { return desktop.events().ownTaps().front()->identifier(); };
    const auto before = ownTap();
    desktop.events().addForeignTap(777, TapPoint::HID, TapPlacement::Head, TapOptions::ListenOnly,
                                   KeyTransitions);
    desktop.events().addForeignTap(778, TapPoint::HID, TapPlacement::Head, TapOptions::Default, 1u << 1);
    tap->restorePriorityIfNeeded();
    EXPECT_EQ(ownTap(), before);

    desktop.events().addForeignTap(779, TapPoint::HID, TapPlacement::Head, TapOptions::Default,
                                   KeyTransitions);
    tap->restorePriorityIfNeeded();
    EXPECT_NE(ownTap(), before);
    EXPECT_EQ(desktop.events().taps().front()->identifier(), ownTap());
}

// Regression: two copies of the program each moving back to the head rebuilt each other's taps
// forever. At most one rebuild a second, and after three within a minute the tap stays put.
TEST_F(SwitcherTapTest, AContestForTheHeadStopsAfterThreeRebuildsAMinute) {
    using SystemValues::TapOptions;
    using SystemValues::TapPlacement;
    using SystemValues::TapPoint;
    using SystemValues::EventMask::KeyTransitions;
    int rebuilds = 0;
    for (int round = 0; round < 6; ++round) {
        desktop.events().addForeignTap(800 + round, TapPoint::HID, TapPlacement::Head, TapOptions::Default,
                                       KeyTransitions);
        const auto before = desktop.events().ownTaps().front()->identifier();
        tap->restorePriorityIfNeeded();
        tap->restorePriorityIfNeeded(); // too soon: waits for the second to pass
        rebuilds += desktop.events().ownTaps().front()->identifier() != before;
        desktop.clock().advance(1.0);
    }
    EXPECT_EQ(rebuilds, 3);
    EXPECT_EQ(log().back(), "event=priorityContested rebuilds=3");
}

} // namespace
