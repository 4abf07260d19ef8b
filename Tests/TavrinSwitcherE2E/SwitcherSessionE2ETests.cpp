#include "Support/FixtureAppsSession.h"
#include "Support/WaitFor.h"
#include "VontrelRuntime/SwitcherFixture.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"

#include "Tavrin/Switcher/ApplicationSwitcherInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using Json = nlohmann::json;
namespace KeyCode = SystemValues::KeyCode;

namespace {

// The switcher as the program runs it (tap, model, controller, activation) in this test process,
// with a recording presenter, over a private session with the Finder stand-in and two fixtures.
class SwitcherSession : public TestSupport::FixtureAppsSession {
protected:
    void SetUp() override {
        FixtureAppsSession::SetUp();
        actionFixture = launch(SimDesktopFixtures::actionFixture);
        inputFixture = launch(SimDesktopFixtures::inputFixture, true, false, {output().string()});
        auto recording = std::make_unique<SwitcherTesting::RecordingPanel>();
        panel = recording.get();
        // As the program's coordinator does, a conflict that comes or goes re-applies the input.
        Tavrin::ApplicationSwitcherModel::Outputs outputs;
        outputs.onAvailabilityChange = [this] {
            if (input)
                input->apply();
        };
        model = std::make_unique<Tavrin::ApplicationSwitcherModel>(
            program(), std::move(recording), Tavrin::LaunchOptions({}), std::move(outputs));
        input = std::make_unique<Tavrin::ApplicationSwitcherInput>(program(), *model, nullptr,
                                                                   secureInputQuery());
        input->start();
        input->refresh(true, true);
        ASSERT_TRUE(model->runtimeEnabled());
        ASSERT_TRUE(input->tap().isEnabled());
        control({"activate", "com.apple.finder"});
        ASSERT_TRUE(TestSupport::waitFor([&] { return bundleOf(frontPid()) == "com.apple.finder"; }));
    }
    void TearDown() override {
        input.reset();
        model.reset();
        FixtureAppsSession::TearDown();
    }

    // The tap's question whether secure keyboard entry is on; none asks the desktop.
    virtual std::function<bool()> secureInputQuery() { return {}; }

    std::string bundleOf(pid_t pid) {
        const auto app = program().workspace().runningApplication(pid);
        return app ? app->bundleIdentifier().value_or("") : "";
    }
    Json windowOf(pid_t pid) { return control({"windows", std::to_string(pid)}).at(0); }
    // Opens a session and clicks the tile of `pid`, as the user would.
    void switchTo(pid_t pid) {
        model->setLastResult("");
        ASSERT_TRUE(model->switcher().openSession(false));
        panel->model().onSelect(pid);
    }
    // A switch is over when its result is told, not when its application is in front: restoring a
    // minimised window comes after that, and would undo a minimise made meanwhile.
    bool switched() {
        return TestSupport::waitFor([&] { return model->lastResult().starts_with("已切换到 "); });
    }

    pid_t actionFixture = 0;
    pid_t inputFixture = 0;
    SwitcherTesting::RecordingPanel *panel = nullptr;
    std::unique_ptr<Tavrin::ApplicationSwitcherModel> model;
    std::unique_ptr<Tavrin::ApplicationSwitcherInput> input;
};

TEST_F(SwitcherSession, CommandTabOpensTheSessionAndReleasingCommandSwitches) {
    control({"key", "down", std::to_string(KeyCode::Command)});
    control({"key", "press", std::to_string(KeyCode::Tab)});
    ASSERT_TRUE(TestSupport::waitFor([&] { return model->session().has_value(); }));
    const auto shown = panel->take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("show ", 0), 0u) << shown[0];
    const auto &apps = model->session()->apps();
    ASSERT_GE(apps.size(), 3u);
    EXPECT_EQ(bundleOf(apps[0].id()), "com.apple.finder"); // the front application first
    const auto chosen = model->session()->selectedID();
    ASSERT_EQ(chosen, apps[1].id()); // the selection on the second
    control({"key", "up", std::to_string(KeyCode::Command)});
    EXPECT_TRUE(TestSupport::waitFor([&] { return frontPid() == *chosen; }));
    EXPECT_FALSE(model->session());
    EXPECT_TRUE(TestSupport::waitFor([&] { return model->lastResult().rfind("已切换到 ", 0) == 0; }));
}

// The settings page opens a session without Command held, so no release of Command ends it: Escape
// does, and so does a press outside the panel, both leaving the front application in
// front.
TEST_F(SwitcherSession, ASessionOpenedWithoutCommandEndsOnEscapeOrAPressOutside) {
    const pid_t finder = frontPid();
    ASSERT_TRUE(model->switcher().openSession(false));
    control({"key", "press", std::to_string(KeyCode::Escape)});
    ASSERT_TRUE(TestSupport::waitFor([&] { return !model->session(); }));
    EXPECT_EQ(panel->take().back(), "hide");

    ASSERT_TRUE(model->switcher().openSession(false));
    const auto frame = windowOf(finder).at("frame");
    control({"mouse", "move", std::to_string(frame[0].get<int>() + 40),
             std::to_string(frame[1].get<int>() + 40)});
    control({"mouse", "click", "left"});
    ASSERT_TRUE(TestSupport::waitFor([&] { return !model->session(); }));
    EXPECT_EQ(frontPid(), finder);
    EXPECT_EQ(panel->take().back(), "hide");
}

TEST_F(SwitcherSession, HiddenMinimisedAndWindowlessApplicationsComeForward) {
    control({"hide", std::to_string(actionFixture)});
    switchTo(actionFixture);
    ASSERT_TRUE(switched());
    ASSERT_TRUE(TestSupport::waitFor([&] { return frontPid() == actionFixture; }));
    EXPECT_FALSE(program().workspace().runningApplication(actionFixture)->isHidden());

    control({"activate", "com.apple.finder"});
    const auto window = windowOf(actionFixture).at("windowId").get<int>();
    control({"window", "minimise", std::to_string(window)});
    ASSERT_TRUE(TestSupport::waitFor([&] { return windowOf(actionFixture).value("minimised", false); }));
    switchTo(actionFixture);
    ASSERT_TRUE(switched());
    ASSERT_TRUE(TestSupport::waitFor([&] { return frontPid() == actionFixture; }));
    EXPECT_TRUE(TestSupport::waitFor([&] { return !windowOf(actionFixture).value("minimised", true); }));

    control({"activate", "com.apple.finder"});
    control({"window", "close", std::to_string(window)});
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return control({"windows", std::to_string(actionFixture)}).empty();
    }));
    switchTo(actionFixture);
    EXPECT_TRUE(TestSupport::waitFor([&] { return frontPid() == actionFixture; }));
}

TEST_F(SwitcherSession, AFailedActivationMarksTheTileAndReportsIt) {
    // Refused, and the workspace cannot reopen it either.
    control({"app", "policy", std::to_string(inputFixture), "activate=refuse"});
    control({"launch", "fail", "1"});
    switchTo(inputFixture);
    ASSERT_TRUE(TestSupport::waitFor([&] { return model->lastResult() == "目标应用未能进入前台，请重试"; }))
        << model->lastResult() << " front " << frontPid();
    EXPECT_EQ(panel->model().failedID(), inputFixture);
    EXPECT_TRUE(model->session()); // the session stays for another choice
}

// The standalone switcher's stand-in: the switcher steps aside, its tap goes, and it comes back when
// the stand-in quits.
TEST_F(SwitcherSession, StepsAsideForTheStandaloneSwitcher) {
    const pid_t standalone = launch(SimDesktopFixtures::conflictFixture, false);
    ASSERT_TRUE(TestSupport::waitFor([&] { return model->conflictName().has_value(); }));
    EXPECT_FALSE(model->runtimeEnabled());
    EXPECT_FALSE(input->tap().isEnabled());
    EXPECT_EQ(model->statusTitle(), "已由 " + *model->conflictName() + " 接管");

    control({"key", "down", std::to_string(KeyCode::Command)});
    control({"key", "press", std::to_string(KeyCode::Tab)});
    control({"key", "up", std::to_string(KeyCode::Command)});
    TestSupport::waitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(model->session());

    control({"kill", std::to_string(standalone)});
    ASSERT_TRUE(TestSupport::waitFor([&] { return !model->conflictName(); }));
    EXPECT_TRUE(model->runtimeEnabled());
    EXPECT_TRUE(input->tap().isEnabled());
}

// The session logs every delivery, and the tap's health check, when armed, stalls the main thread
// for two seconds at its next tick, as a slow answer from the system would.
class SwitcherWithAStallingHealthCheck : public SwitcherSession {
protected:
    nlohmann::json sessionConfiguration() const override {
        auto configuration = SwitcherSession::sessionConfiguration();
        configuration["deliveryLog"] = true;
        return configuration;
    }
    std::function<bool()> secureInputQuery() override {
        return [this] {
            if (stallArmed.exchange(false)) {
                stalling = true;
                std::this_thread::sleep_for(std::chrono::seconds(2));
                stalling = false;
            }
            return false;
        };
    }
    int tabsDelivered() {
        int tabs = 0;
        for (const auto pid : {finder, actionFixture, inputFixture})
            for (const auto &delivery : control({"deliveries", std::to_string(pid)}))
                tabs += delivery.value("type", 0) == SystemValues::EventType::KeyDown &&
                        delivery.value("code", -1) == KeyCode::Tab;
        return tabs;
    }

    pid_t finder = 0;
    std::atomic<bool> stallArmed = false;
    std::atomic<bool> stalling = false;
};

// Command-Tab is decided on the input thread even while the main thread is held inside the health
// check: no Tab reaches an application, and every press switches once the main thread is free.
// Every 40th press is made while a health check stalls; the others in between.
TEST_F(SwitcherWithAStallingHealthCheck, EveryCommandTabSwitchesAndNoTabLeaks) {
    constexpr int presses = 200;
    constexpr int stallEvery = 40;
    finder = frontPid();
    std::atomic<int> switches = 0;
    std::atomic<int> pressedInAStall = 0;
    std::atomic<bool> done = false;
    std::thread typist([&, keys = session().client(SimDesktop::Role::Control)] {
        const auto front = [&] {
            const auto app = keys->control({"front"});
            return app.is_object() ? app.value("pid", 0) : 0;
        };
        const auto code = [](int key) { return std::to_string(key); };
        for (int press = 0; press < presses; ++press) {
            if (press % stallEvery == 0) {
                stallArmed = true;
                if (!TestSupport::waitFor([&] { return stalling.load(); }, std::chrono::seconds(20)))
                    break;
            }
            const int before = front();
            keys->control({"key", "down", code(KeyCode::Command)});
            pressedInAStall += stalling.load();
            keys->control({"key", "press", code(KeyCode::Tab)});
            keys->control({"key", "up", code(KeyCode::Command)});
            if (!TestSupport::waitFor([&] { return front() != before; }, std::chrono::seconds(20)))
                break;
            ++switches;
        }
        done = true;
    });
    const bool finished = TestSupport::waitFor([&] { return done.load(); }, std::chrono::minutes(10));
    typist.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(switches, presses);
    EXPECT_GT(pressedInAStall, 0) << "no press met a stalled health check";
    EXPECT_EQ(tabsDelivered(), 0);
}

} // namespace
