/*
 * Sends key gestures, tile clicks and mouse presses to a controller running on the fake desktop,
 * then checks the panel's recorded lines, the front pid and the results written by the callbacks.
 * SetUp gives each test the same recency order and an empty record. Taking the panel's lines
 * empties them, so an expectation covers only what was asked since the previous take. Activations
 * and quits take effect through queued work, so run() stands between such an action and its check.
 */
#include "SwitcherFixture.h"

#include "VontrelCore/Runtime/ApplicationSwitcherController.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Action = VontrelCore::KeyboardGesture::Action;
using VontrelCore::ApplicationActivationFailure;
using Strings = std::vector<std::string>;
using Activation = PlatformFakes::FakeApplication::Activation;

constexpr pid_t safariPid = 101, notesPid = 102, stocksPid = 103;

// Safari in front, Notes used before it, Stocks before that; a background agent that is never a
// candidate. Letter commits with several matches are captured instead of timed.
class ControllerTest : public SwitcherTesting::SwitcherTest {
public:
    std::shared_ptr<PlatformFakes::FakeApplication> safari = addApp(safariPid, "Safari");
    std::shared_ptr<PlatformFakes::FakeApplication> notes = addApp(notesPid, "Notes");
    std::shared_ptr<PlatformFakes::FakeApplication> stocks = addApp(stocksPid, "Stocks");
    // Built from desktop and panel, which belong to the base class and so are constructed before
    // the controller and destroyed after it.
    VontrelCore::ApplicationSwitcherController controller{desktop, panel};
    std::vector<std::function<void()>> scheduled;
    std::vector<std::string> results;

    void SetUp() override {
        auto agent = PlatformFakes::FakeApplication::Setup::of(150, "com.example.agent", "Agent");
        agent.policy = Platform::ActivationPolicy::accessory;
        desktop.workspace().addApplication(agent);
        // The delay is dropped and the work kept, so a test decides when a letter's commit fires,
        // and can fire one that a later key has voided.
        controller.schedule = [this](double, std::function<void()> work) {
            scheduled.push_back(std::move(work));
        };
        controller.onActivated = [this](const Platform::ApplicationRef &app) {
            results.push_back("activated " + app->localizedName().value_or("?"));
        };
        controller.onFailure = [this](ApplicationActivationFailure failure) {
            results.push_back("failed " + std::to_string(static_cast<int>(failure)));
        };
        controller.start();
        // Brought forward from the least recent to the most recent: Safari comes last and so ranks
        // first, giving Safari, Notes, Stocks.
        for (const auto &app : {stocks, notes, safari})
            desktop.workspace().setFrontmost(app);
        // Lets the activations arrive, then discards whatever they made the panel record, so a
        // test's first take starts from nothing.
        run();
        panel.take();
    }

    void TearDown() override { controller.stop(); }

    pid_t front() { return desktop.workspace().frontPid(); }
};

TEST_F(ControllerTest, CommandTabOpensInRecencyOrderThenStepsWrapsAndCancels) {
    EXPECT_TRUE(controller.route(Action::tab(false)));
    // The icons are loaded after the panel is up.
    EXPECT_EQ(takeThrough("icons 3"), (Strings{"show Safari,[Notes],Stocks icons 0", "icons 3"}));

    // From Notes, the first step reaches Stocks, the second wraps to Safari, and the backward one
    // wraps from Safari to Stocks again.
    controller.route(Action::tab(false));
    controller.route(Action::tab(false));
    controller.route(Action::tab(true));
    EXPECT_EQ(panel.take(), (Strings{"update Safari,Notes,[Stocks]", "update [Safari],Notes,Stocks",
                                     "update Safari,Notes,[Stocks]"}));
    EXPECT_TRUE(controller.route(Action::cancel()));
    EXPECT_EQ(panel.take(), Strings{"hide"});
    EXPECT_FALSE(controller.session());
    // With no session open, cancel and release report false: the gesture was not used.
    EXPECT_FALSE(controller.route(Action::cancel()));
    EXPECT_FALSE(controller.route(Action::release()));
    EXPECT_EQ(front(), safariPid);

    // The next session finds every icon in the cache.
    controller.route(Action::tab(true));
    // Opening backward starts on the last tile, where opening forward starts on the second.
    EXPECT_EQ(panel.take(), Strings{"show Safari,Notes,[Stocks] icons 3"});
}

TEST_F(ControllerTest, NothingOpensWithoutCandidatesOrPermission) {
    controller.canOpen = [] { return false; };
    EXPECT_FALSE(controller.route(Action::tab(false)));
    EXPECT_TRUE(panel.take().empty());

    controller.canOpen = [] { return true; };
    for (const auto &app : {safari, notes, stocks})
        app->terminate();
    run();
    EXPECT_FALSE(controller.route(Action::tab(false)));
    // A refused permission asks nothing of the panel, while running out of candidates leaves one
    // hide.
    EXPECT_EQ(panel.take(), Strings{"hide"});
}

TEST_F(ControllerTest, ReleasingCommandBringsTheChoiceForward) {
    controller.route(Action::tab(false));
    takeThrough("icons 3"); // the next session's icons are all in the cache
    // Opening selected Notes, so this second Tab moves to Stocks, and that is what the release
    // commits.
    controller.route(Action::tab(false));
    EXPECT_TRUE(controller.route(Action::release()));
    run(50);
    EXPECT_EQ(front(), stocksPid);
    EXPECT_EQ(results, Strings{"activated Stocks"});

    // Stocks now ranks first, Safari second.
    panel.take();
    controller.route(Action::tab(false));
    const auto shown = panel.take();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "show Stocks,[Safari],Notes icons 3");
}

// A session opened without Command held (the settings page's preview) has no release to end it:
// a press anywhere but on the panel closes it, in this program's windows or another's, and the
// front application stays.
TEST_F(ControllerTest, APressOutsideThePanelEndsTheSessionWithoutSwitching) {
    constexpr std::int64_t panelWindow = 77, settingsWindow = 78;
    // The number the panel reports as its own window. A press carrying it counts as on the panel;
    // 78 does not match and ends the session.
    panel.window = panelWindow;
    namespace EventType = SystemValues::EventType;
    struct Press {
        const char *where;
        std::function<void()> press;
        bool ends;
    };
    // Local monitors see the presses in this program's windows; those in other applications come
    // through the global monitors, as in the last case.
    const auto local = [this](std::uint32_t type, std::int64_t window) {
        SystemValues::AppEvent event;
        event.type = type;
        event.windowNumber = window;
        desktop.localMonitors()->dispatch(event);
    };
    const Press presses[] = {
        {"on a tile", [&] { local(EventType::LeftMouseDown, panelWindow); }, false},
        {"in the settings window", [&] { local(EventType::LeftMouseDown, settingsWindow); }, true},
        {"right button in the settings window", [&] { local(EventType::RightMouseDown, settingsWindow); },
         true},
        {"in another application",
         [&] {
             desktop.globalMonitors()->delivered(SystemValues::Event::mouse(EventType::LeftMouseDown, {}, 0),
                                                 notesPid);
         },
         true},
    };
    for (const auto &p : presses) {
        SCOPED_TRACE(p.where);
        ASSERT_TRUE(controller.openSession(false));
        // The first session's icons come from the file worker after it shows.
        if (const auto shown = panel.take(); shown.size() == 1 && shown[0].ends_with(" icons 0")) {
            EXPECT_EQ(takeThrough("icons 3"), Strings{"icons 3"});
        }
        p.press();
        run();
        EXPECT_EQ(controller.session().has_value(), !p.ends);
        EXPECT_EQ(panel.take(), p.ends ? Strings{"hide"} : Strings{});
        // The press on a tile leaves its session open. Closing it here lets the next pass open a
        // new one, and lets the monitor count below reach zero.
        controller.dismiss();
    }
    EXPECT_EQ(desktop.localMonitors()->liveMonitors(), 0); // watched only while a session is open
    EXPECT_EQ(front(), safariPid);
    EXPECT_TRUE(results.empty());
}

TEST_F(ControllerTest, ALetterWithOneMatchActivatesAtOnceAndCloses) {
    controller.route(Action::tab(false));
    EXPECT_TRUE(controller.route(Action::letter("X"))); // no match: used, nothing changes
    EXPECT_TRUE(controller.route(Action::letter("N")));
    run(50);
    EXPECT_EQ(front(), notesPid);
    EXPECT_FALSE(controller.session());
    EXPECT_FALSE(controller.route(Action::release()));
    // A single match commits directly, without going through schedule, so nothing is left waiting.
    EXPECT_TRUE(scheduled.empty());
}

TEST_F(ControllerTest, ALetterWithSeveralMatchesCyclesAndCommitsOnlyTheLastPress) {
    controller.route(Action::tab(false));
    panel.take();
    controller.route(Action::letter("S"));
    controller.route(Action::letter("S"));
    // S matches Safari and Stocks. The first press takes Safari, the first match in tile order,
    // although Stocks is the next one after the selected Notes; the second press moves on to
    // Stocks.
    EXPECT_EQ(panel.take(), (Strings{"update [Safari],Notes,Stocks", "update Safari,Notes,[Stocks]"}));
    // Each press schedules a commit of its own, and the earlier one stays in the list, so it has
    // to do nothing when it runs.
    ASSERT_EQ(scheduled.size(), 2u);
    scheduled[0](); // voided by the second press
    run(20);
    EXPECT_EQ(front(), safariPid);
    scheduled[1]();
    run(50);
    EXPECT_EQ(front(), stocksPid);
    EXPECT_FALSE(controller.session());

    // A Tab in between voids the pending commit.
    controller.route(Action::tab(false));
    controller.route(Action::letter("S"));
    controller.route(Action::tab(false));
    // The list is never cleared, so the last element is the commit of the S just pressed. Running
    // it must neither switch nor close the session.
    scheduled.back()();
    run(20);
    EXPECT_EQ(front(), stocksPid);
    EXPECT_TRUE(controller.session());
}

TEST_F(ControllerTest, QuitApplicationsLeaveTheOpenSessionAndTheLastClosesIt) {
    controller.route(Action::tab(false));
    EXPECT_EQ(takeThrough("icons 3"), (Strings{"show Safari,[Notes],Stocks icons 0", "icons 3"}));
    stocks->terminate();
    run();
    EXPECT_EQ(panel.take(), Strings{"update Safari,[Notes]"});
    // Notes is the selected tile this time, so the selection has to pass to Safari, the one left.
    notes->terminate();
    run();
    EXPECT_EQ(panel.take(), Strings{"update [Safari]"});
    safari->terminate();
    run();
    EXPECT_EQ(panel.take(), Strings{"hide"});
    EXPECT_FALSE(controller.session());
}

TEST_F(ControllerTest, AFailedActivationMarksTheTileAndAQuitOneRemovesIt) {
    auto setup = PlatformFakes::FakeApplication::Setup::of(104, "com.example.mail", "Mail");
    desktop.workspace().addApplication(setup); // no bundle: no workspace fallback
    desktop.workspace().application(104)->activation = Activation::refuse;
    controller.route(Action::tab(false));
    panel.take();
    // Calls the model's callback directly with the application's pid, as a chosen tile would. The
    // refused request leaves the session open with the tile marked.
    panel.model().onSelect(104);
    run(50);
    EXPECT_EQ(panel.model().failedID(), 104);
    EXPECT_EQ(results, Strings{"failed 1"}); // requestRejected
    EXPECT_TRUE(controller.session());

    // A step clears the mark.
    controller.route(Action::tab(false));
    EXPECT_EQ(panel.model().failedID(), std::nullopt);

    stocks->activation = Activation::quitOnActivate;
    // Empties the record so that the lines read below all come after this choice.
    panel.take();
    panel.model().onSelect(stocksPid);
    run(50);
    EXPECT_EQ(results.back(), "failed 0"); // unavailable
    const auto lines = panel.take();
    ASSERT_FALSE(lines.empty());
    // Only the last line is checked, since earlier ones may still list Stocks.
    EXPECT_EQ(lines.back().find("Stocks"), std::string::npos);
}

} // namespace
