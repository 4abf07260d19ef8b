#include "VontrelRuntime/SwitcherFixture.h"

#include "Tavrin/Switcher/ApplicationSwitcherInput.h"
#include "Tavrin/Switcher/ApplicationSwitcherModel.h"

#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Action = VontrelCore::KeyboardGesture::Action;
using Tavrin::ApplicationSwitcherModel;

class SwitcherModelTest : public SwitcherTesting::SwitcherTest {
public:
    std::unique_ptr<ApplicationSwitcherModel> model;
    SwitcherTesting::RecordingPanel *panel = nullptr;
    int availabilityChanges = 0;

    void make(std::vector<std::string> arguments = {}) {
        auto recording = std::make_unique<SwitcherTesting::RecordingPanel>();
        panel = recording.get();
        model = std::make_unique<ApplicationSwitcherModel>(
            desktop, std::move(recording), Tavrin::LaunchOptions(std::move(arguments)),
            ApplicationSwitcherModel::Outputs{.onAvailabilityChange = [this] { ++availabilityChanges; }});
    }
    void enable(bool desired, bool trusted) {
        model->setDesiredEnabled(desired);
        model->setTrusted(trusted);
        model->refreshConflictStatus();
        model->refreshRuntimeState();
    }
    // Runs the loop until `done` holds: only the tap's own health check gets it there.
    bool healthChecked(const std::function<bool()> &done) {
        return TestSupport::waitFor([&] {
            run();
            return done();
        });
    }
    // The line a switch ends with: its activation polls on real timers, which a busy machine delays.
    bool resultReads(const std::string &line, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return TestSupport::waitFor(
            [&] {
                run();
                return model->lastResult() == line;
            },
            timeout);
    }
};

TEST_F(SwitcherModelTest, StatusFollowsWishTrustAndSecureInput) {
    addApp(101, "Safari");
    addApp(102, "Notes");
    make();
    EXPECT_EQ(model->statusTitle(), "需要辅助功能权限");
    EXPECT_EQ(model->lastResult(), "开启后，按住 ⌘ 再按 Tab 呼出候选应用");
    model->start();
    enable(true, true);
    EXPECT_TRUE(model->runtimeEnabled());
    EXPECT_EQ(model->statusTitle(), "首字母切换已开启");
    model->setSecureInputActive(true);
    EXPECT_EQ(model->statusTitle(), "安全输入期间暂停，结束后自动恢复");
    model->setSecureInputActive(false);

    EXPECT_TRUE(model->switcher().route(Action::tab(false)));
    EXPECT_TRUE(model->session());
    enable(false, true); // switching off dismisses the open session
    EXPECT_FALSE(model->session());
    EXPECT_EQ(model->statusTitle(), "首字母切换已暂停");
    EXPECT_FALSE(model->switcher().route(Action::tab(false)));
    EXPECT_EQ(availabilityChanges, 0);
}

TEST_F(SwitcherModelTest, AResultLineForEverySwitch) {
    addApp(101, "Safari");
    auto unnamed = addApp(102, "Unnamed");
    auto setup = PlatformFakes::FakeApplication::Setup::of(103, "com.example.nameless");
    desktop.workspace().addApplication(setup);
    desktop.accessibility()->addApplication(103);
    desktop.accessibility()->addWindow(103, 103, {0, 0, 100, 100});
    make();
    model->start();
    enable(true, true);
    model->switcher().openSession(false);
    model->panel().model().onSelect(102);
    EXPECT_TRUE(resultReads("已切换到 Unnamed")) << model->lastResult();
    model->switcher().openSession(false);
    model->panel().model().onSelect(103);
    EXPECT_TRUE(resultReads("已切换到 目标应用")) << model->lastResult();
    desktop.workspace().application(101)->activation =
        PlatformFakes::FakeApplication::Activation::acceptNever;
    model->switcher().openSession(false);
    model->panel().model().onSelect(101);
    // five polls, the workspace's reopen, five more
    EXPECT_TRUE(resultReads("目标应用未能进入前台，请重试", std::chrono::seconds(30))) << model->lastResult();
}

// The standalone switcher: the model steps aside while it runs, looks again once a second, and
// comes back when it quits. This process never counts, whatever its identifier.
TEST_F(SwitcherModelTest, StepsAsideWhileTheStandaloneSwitcherRuns) {
    make();
    model->start();
    enable(true, true);
    auto standalone = desktop.workspace().addApplication(
        PlatformFakes::FakeApplication::Setup::of(300, "com.orvane.fenrask.dev", "Fenrask Dev"));
    run();
    EXPECT_EQ(model->conflictName(), "Fenrask Dev");
    EXPECT_EQ(model->statusTitle(), "已由 Fenrask Dev 接管");
    EXPECT_FALSE(model->runtimeEnabled());
    EXPECT_EQ(availabilityChanges, 1);
    model->refreshConflictStatus(); // unchanged: nothing published
    EXPECT_EQ(availabilityChanges, 1);

    standalone->terminate();
    run();
    EXPECT_EQ(model->conflictName(), std::nullopt);
    EXPECT_TRUE(model->runtimeEnabled());
    EXPECT_EQ(availabilityChanges, 2);

    // Without a localised name it is no conflict.
    desktop.workspace().addApplication(PlatformFakes::FakeApplication::Setup::of(301, "com.orvane.vontrel"));
    run();
    EXPECT_EQ(model->conflictName(), std::nullopt);
}

// A burst of launches and ends: the running applications are walked for the standalone switcher's
// own launch and end only, so a burst costs the main thread that of each launch alone, and the
// standalone switcher launched inside it is still found.
TEST_F(SwitcherModelTest, ABurstOfLaunchesWalksTheApplicationsOnlyForTheStandaloneSwitcher) {
    make();
    model->start();
    enable(true, true);
    const int walked = desktop.workspace().listings();
    std::vector<std::shared_ptr<PlatformFakes::FakeApplication>> burst;
    for (int i = 0; i < 200; ++i) {
        burst.push_back(desktop.workspace().addApplication(PlatformFakes::FakeApplication::Setup::of(
            1000 + i, "com.example.burst" + std::to_string(i), "Burst " + std::to_string(i))));
        if (i == 100)
            burst.push_back(desktop.workspace().addApplication(
                PlatformFakes::FakeApplication::Setup::of(900, "com.orvane.vontrel", "Vontrel")));
    }
    run();
    EXPECT_EQ(model->conflictName(), "Vontrel");
    EXPECT_FALSE(model->runtimeEnabled());
    EXPECT_EQ(availabilityChanges, 1);
    // One walk for its launch (the once-a-second re-check may add one on a stalled machine), where
    // walking at every launch made two hundred.
    EXPECT_LE(desktop.workspace().listings() - walked, 2);

    for (const auto &application : burst)
        application->terminate();
    run();
    EXPECT_EQ(model->conflictName(), std::nullopt);
    EXPECT_TRUE(model->runtimeEnabled());
    EXPECT_EQ(availabilityChanges, 2);
    EXPECT_LE(desktop.workspace().listings() - walked, 4);
}

TEST_F(SwitcherModelTest, LosingTheTapHandsTheKeysToTheKeyboardTapAtTheNextHealthCheck) {
    addApp(101, "Safari");
    make();
    Tavrin::KeyboardTap::Outputs keyboard;
    Tavrin::ApplicationSwitcherInput::routeFallback(*model, keyboard);
    Tavrin::ApplicationSwitcherInput input(
        desktop, *model, Tavrin::KeyboardTap::create(desktop, std::move(keyboard)), [] { return false; });
    input.start();
    input.refresh(true, true);
    ASSERT_TRUE(input.tap().isEnabled());
    ASSERT_FALSE(input.usesFallback());

    // The desktop drops the tap and refuses a new one; no refresh of the owner follows.
    desktop.events().invalidateTaps(desktop.workspace().own()->processIdentifier());
    desktop.events().failTapCreation(1000);
    EXPECT_TRUE(healthChecked([&] { return input.usesFallback(); }));

    desktop.events().failTapCreation(0);
    EXPECT_TRUE(healthChecked([&] { return input.tap().isEnabled(); }));
    EXPECT_FALSE(input.usesFallback());
}

// The keyboard tap carrying the switcher's keys knows when the panel is open: the keys that act
// only then (Escape, Tab without Command) act on it and never reach the front application.
TEST_F(SwitcherModelTest, TheFallbackActsOnTheOpenPanel) {
    desktop.workspace().setFrontmost(addApp(101, "Safari"));
    addApp(102, "Notes");
    make();
    Tavrin::KeyboardTap::Outputs keyboard;
    Tavrin::ApplicationSwitcherInput::routeFallback(*model, keyboard);
    auto fallback = Tavrin::KeyboardTap::create(desktop, std::move(keyboard));
    fallback->start();
    Tavrin::ApplicationSwitcherInput input(desktop, *model, fallback, [] { return false; });
    desktop.events().failTapCreation(1000);
    input.start();
    input.refresh(true, true);
    ASSERT_TRUE(input.usesFallback());
    const auto press = [&](std::uint16_t keyCode, std::uint64_t flags) {
        for (const bool down : {true, false}) {
            auto event = SystemValues::Event::keyboard(keyCode, down);
            event.flags = flags;
            desktop.events().inject(event);
            run();
        }
    };

    const struct {
        const char *key;
        std::uint16_t keyCode;
        bool open;
    } cases[]{
        {"Escape", SystemValues::KeyCode::Escape, false},
        {"Tab", SystemValues::KeyCode::Tab, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        press(SystemValues::KeyCode::Tab, SystemValues::EventFlag::Command);
        ASSERT_TRUE(model->session());
        const auto selected = model->session()->selectedID();
        desktop.events().clearRecords();
        press(c.keyCode, 0);
        EXPECT_TRUE(desktop.events().deliveries().empty());
        ASSERT_EQ(model->session().has_value(), c.open);
        if (c.open) {
            EXPECT_NE(model->session()->selectedID(), selected) << "the panel stepped on";
            model->switcher().route(Action::cancel());
        }
    }
}

TEST_F(SwitcherModelTest, TheSimulatedConflictNeverClears) {
    make({"Tavrin", "--simulate-fenrask-conflict"});
    model->start();
    enable(true, true);
    EXPECT_EQ(model->conflictName(), "Fenrask");
    run(1100);
    EXPECT_EQ(model->conflictName(), "Fenrask");
    EXPECT_FALSE(model->runtimeEnabled());
}

} // namespace
