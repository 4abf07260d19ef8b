#include "Support/FixtureAppsSession.h"
#include "Support/WaitFor.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"

#include "Tavrin/Switcher/ApplicationSwitcherTap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using Json = nlohmann::json;
namespace KeyCode = SystemValues::KeyCode;
using Action = VontrelCore::KeyboardGesture::Action;

namespace {

constexpr auto stateFile = "state.json";

// The switcher's tap in this test process, as an application of a private session, with the input
// fixture in front recording every key that reaches it.
class SwitcherTap : public TestSupport::FixtureAppsSession {
protected:
    void SetUp() override {
        FixtureAppsSession::SetUp();
        Tavrin::ApplicationSwitcherTap::Outputs outputs;
        outputs.onInput = [this](const Action &action) {
            actions.push_back(action.kind());
            sessionOpen = action.kind() == Action::Kind::tab;
            if (whileHandling)
                std::exchange(whileHandling, nullptr)(action);
            return true;
        };
        outputs.isSessionOpen = [this] { return sessionOpen; };
        tap = Tavrin::ApplicationSwitcherTap::create(program(), std::move(outputs));
        ASSERT_TRUE(tap->start());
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

    // The key codes of the key downs that reached the fixture.
    std::vector<int> keyDowns() {
        std::vector<int> codes;
        for (const auto &e : read(stateFile).value("events", Json::array()))
            if (e.value("type", 0) == 10)
                codes.push_back(e.value("key", -1));
        return codes;
    }

    // The key downs that reached the fixture once they are `expected`, or at the programs' time-out.
    // Polled by hand: it runs inside a callback of the main thread, where no Qt work may run.
    std::vector<int> keyDownsOnceThere(const std::vector<int> &expected) {
        const auto until = std::chrono::steady_clock::now() + TestSupport::programTimeout;
        while (keyDowns() != expected && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // no Qt work runs here
        return keyDowns();
    }

    std::shared_ptr<Tavrin::ApplicationSwitcherTap> tap;
    std::vector<Action::Kind> actions;
    bool sessionOpen = false;
    // Runs once inside the next handled action, holding the main thread there.
    std::function<void(const Action &)> whileHandling;
};

// The tap decides on its own thread: with the main thread blocked for a second (the session's taps
// time out after 0.2 s), Command-Tab is still swallowed, and the actions follow in order once the
// main thread is free, each once.
TEST_F(SwitcherTap, CommandTabIsSwallowedWhileTheMainThreadIsBlocked) {
    control({"key", "down", std::to_string(KeyCode::Command)});
    control({"key", "press", std::to_string(KeyCode::Tab)});
    control({"key", "press", std::to_string(KeyCode::Tab)});
    control({"key", "up", std::to_string(KeyCode::Command)});
    control({"key", "press", std::to_string(KeyCode::A)}); // a marker that the keys were routed
    const auto blockedUntil = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    bool routed = false;
    while (std::chrono::steady_clock::now() < blockedUntil && !routed) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // no Qt work runs here
        const auto codes = keyDowns();
        routed = !codes.empty() && codes.back() == KeyCode::A;
    }
    EXPECT_TRUE(routed);
    EXPECT_TRUE(actions.empty()); // nothing applied while the main thread was busy
    std::this_thread::sleep_for(blockedUntil - std::chrono::steady_clock::now());

    ASSERT_TRUE(TestSupport::waitFor([&] { return actions.size() >= 3; }));
    TestSupport::waitFor([] { return false; }, std::chrono::milliseconds(200)); // nothing more, nothing twice
    EXPECT_EQ(actions,
              (std::vector<Action::Kind>{Action::Kind::tab, Action::Kind::tab, Action::Kind::release}));
    EXPECT_EQ(keyDowns(), std::vector<int>{KeyCode::A}); // no Tab reached the application
    EXPECT_TRUE(tap->isEnabled());
}

// Command-Tab and Escape decided while the main thread was busy leave two actions in flight. The
// main thread's answer after the first (a session is open) is already out of date, so a letter
// typed while the second is still being handled goes to the front application.
TEST_F(SwitcherTap, ALetterAfterEscapeReachesTheApplicationWhileDeliveriesAreInFlight) {
    const auto key = [](int code) { return std::to_string(code); };
    control({"key", "down", key(KeyCode::Command)});
    control({"key", "press", key(KeyCode::Tab)});
    control({"key", "press", key(KeyCode::Escape)});
    control({"key", "up", key(KeyCode::Command)});
    control({"key", "press", key(KeyCode::B)}); // a marker that the keys before it were decided
    ASSERT_EQ(keyDownsOnceThere({KeyCode::B}), std::vector<int>{KeyCode::B});
    std::vector<int> reached;
    whileHandling = [&](const Action &) {
        whileHandling = [&](const Action &) {
            control({"key", "press", key(KeyCode::A)});
            reached = keyDownsOnceThere({KeyCode::B, KeyCode::A});
        };
    };
    ASSERT_TRUE(TestSupport::waitFor([&] { return actions.size() >= 2; }));
    EXPECT_EQ(actions, (std::vector<Action::Kind>{Action::Kind::tab, Action::Kind::cancel}));
    EXPECT_EQ(reached, (std::vector<int>{KeyCode::B, KeyCode::A}));
}

} // namespace
