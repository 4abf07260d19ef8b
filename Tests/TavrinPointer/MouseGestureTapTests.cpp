/*
 * Feeds scripted mouse, keyboard, clock and front-application steps to a MouseGestureTap on a fake
 * desktop and checks which events are swallowed, passed on or replayed. Small builders turn
 * coordinates into Step lists, and play() performs them in order, settling the desktop after each
 * one. The tap answers through callbacks that append trails, feedback texts and actions to vectors
 * of the fixture, while arrived() turns the delivered events into text. A parameter table covers
 * single scripts on a fresh fixture. The later tests play several scripts on one tap, so they have
 * to allow for deliveries, logs and settings left by earlier rounds.
 */
#include "Tavrin/Pointer/MouseGestureTap.h"

#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/OwnEventMarkers.h"
#include "SystemValues/EventConstants.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using PlatformFakes::FakeApplication;
using PlatformFakes::FakeDesktop;
using Sorvik::MouseGestureButton;
using Sorvik::MouseGestureConfiguration;
using Sorvik::MouseGestureRule;
using Sorvik::MousePattern;
using SystemValues::Event;
using Tavrin::MouseGestureTap;
namespace Type = SystemValues::EventType;
namespace Flag = SystemValues::EventFlag;

// The rules are bound to this bundle ID, while 501 is the process that owns the window under the
// strokes; a press needs both to fit before it is held back.
constexpr auto frontID = "com.example.front";
constexpr pid_t frontPid = 501;
constexpr pid_t otherPid = 502;

// One input of a script: an event from the hardware, or time passing, or another application
// coming to the front.
struct Step {
    std::optional<Event> event;
    double wait = 0;
    bool switchFront = false;
};

// The flags are added to those the event factory has set. Returning just the event leaves wait at
// 0 and switchFront false, so play() does nothing but inject it.
Step button(std::uint32_t type, double x, double y, std::uint32_t number, std::uint64_t flags) {
    auto event = Event::mouse(type, {x, y}, number);
    event.flags |= flags;
    return {event};
}
// The press is the one builder that takes modifier flags. Drags and the release carry none, so the
// Option and Command strokes in the table match their rules by the modifiers held at the press.
Step down(double x, double y, std::uint64_t flags = 0) {
    return button(Type::RightMouseDown, x, y, 1, flags);
}
Step drag(double x, double y) {
    return button(Type::RightMouseDragged, x, y, 1, 0);
}
Step up(double x, double y) {
    return button(Type::RightMouseUp, x, y, 1, 0);
}
Step middle(std::uint32_t type, double x, double y) {
    return button(type, x, y, 2, 0);
}
Step escape() {
    return {Event::keyboard(SystemValues::KeyCode::Escape, true)};
}
Step wait(double seconds) {
    // Without an event the step only moves the fake clock, so the tap can learn of the elapsed
    // time no earlier than at a following event or timer.
    return {std::nullopt, seconds};
}
Step switchFront() {
    return {std::nullopt, 0, true};
}

// A stroke from (400, 300) by (dx, dy) in steps of 10 points, pressed and released.
std::vector<Step> stroke(double dx, double dy, std::uint64_t flags = 0) {
    std::vector<Step> steps{down(400, 300, flags)};
    const int n = 10;
    // There are ten drags whatever the length: stroke(200, 0) moves 20 points at a time and
    // stroke(27, 0) moves 2.7. Multiplying before dividing puts the last drag exactly on the end,
    // so stroke(28, 0) reaches 428 and tests the start distance without a rounding error.
    for (int i = 1; i <= n; ++i)
        steps.push_back(drag(400 + dx * i / n, 300 + dy * i / n));
    // The release repeats the position of the last drag and adds no distance of its own.
    steps.push_back(up(400 + dx, 300 + dy));
    return steps;
}

// Right by 200, then down by 200, as the recording below.
std::vector<Step> lStroke(std::uint64_t flags) {
    std::vector<Step> steps{down(400, 300, flags)};
    for (int i = 1; i <= 10; ++i)
        steps.push_back(drag(400 + 20 * i, 300));
    // Counting from 1 keeps the corner (600, 300), which the first loop has already reached, from
    // being sent twice.
    for (int i = 1; i <= 10; ++i)
        steps.push_back(drag(600, 300 + 20 * i));
    steps.push_back(up(600, 500));
    return steps;
}

// Binds the rule to the front application and switches it on. The defaults, right button and no
// modifiers, fit a plain right stroke; other rules must name their button or modifiers.
MouseGestureRule rule(const char *name, MousePattern pattern, Domvel::Action action,
                      MouseGestureButton button = MouseGestureButton::right, std::uint64_t modifiers = 0) {
    MouseGestureRule r(name, pattern, action);
    r.bundleID = frontID;
    r.enabled = true;
    r.button = button;
    r.modifiers = modifiers;
    return r;
}

// An L (right, then down) recorded with Command held, so that nothing else competes with it.
MouseGestureRule recorded() {
    // The feedback for this rule names the recording and not the L pattern, and a straight Command
    // stroke to the right finds no match, so the recorded points decide here.
    auto r =
        rule("录制的", MousePattern::l, Domvel::Action::minimize, MouseGestureButton::right, Flag::Command);
    std::vector<Sorvik::MousePoint> points;
    // Gives 21 points from x = 400 to 600; the next loop adds 20 from y = 310 to 500. The
    // recording is thus twice as dense as lStroke(), which follows the same path in steps of 20,
    // so a match can't depend on equal point counts.
    for (int i = 0; i <= 20; ++i)
        points.push_back({400.0 + 10 * i, 300});
    for (int i = 1; i <= 20; ++i)
        points.push_back({600, 300.0 + 10 * i});
    r.recordedStroke = Sorvik::MouseStroke::make(points, 28);
    return r;
}

MouseGestureConfiguration configuration() {
    MouseGestureConfiguration c;
    c.enabled = true;
    c.apps = {{frontID, "Front", "/Applications/Front.app"}};
    // No two rules share the same button and modifiers, so a press has at most one candidate. A
    // plain right stroke to the left therefore ends as unmatched instead of falling through to
    // another rule.
    c.rules = {rule("右半屏", MousePattern::right, Domvel::Action::rightHalf),
               rule("向下", MousePattern::down, Domvel::Action::minimize, MouseGestureButton::right,
                    Flag::Alternate),
               rule("中键上", MousePattern::up, Domvel::Action::maximize, MouseGestureButton::middle),
               recorded()};
    return c;
}

// Layer 0 stands for an ordinary window here; the floating panel in the table passes 3 to be
// overlooked.
Platform::WindowInfo window(pid_t owner, SystemValues::TopLeftRect bounds, std::int32_t layer = 0) {
    Platform::WindowInfo info;
    info.ownerPid = owner;
    info.bounds = bounds;
    info.layer = layer;
    info.onScreen = true;
    return info;
}

class MouseGestureTapTest : public testing::Test {
protected:
    // The front application, its window and the rules are in place before start(), and settling
    // lets the start finish before the check. A failed assertion here keeps the test body from
    // running against a deaf tap.
    void SetUp() override {
        desktop.workspace().setFrontmost(front);
        // Covers x from 100 to 900 and y from 100 to 700, so presses at (400, 300) fall inside it
        // and the one at (50, 50) falls on the desktop.
        desktop.windowList()->setWindows({window(frontPid, {100, 100, 800, 600})});
        tap->setConfiguration(configuration());
        tap->setEnabled(true);
        tap->start();
        desktop.settle();
        ASSERT_TRUE(tap->isListening());
    }

    // Within a step the clock moves first, then the front application changes, then the event goes
    // in. Settling after each step lets the tap finish its reaction before the next input, which
    // keeps the order of callbacks repeatable.
    void play(const std::vector<Step> &steps) {
        for (const auto &step : steps) {
            if (step.wait > 0)
                desktop.clock().advance(step.wait);
            if (step.switchFront)
                desktop.workspace().setFrontmost(other);
            if (step.event)
                desktop.events().inject(*step.event);
            desktop.settle();
        }
    }

    // What reached the applications: type, then "*" for the click-replay marker, "@pid".
    std::string arrived() {
        // Deliveries add up over the whole test, so a later call also shows what earlier scripts
        // let through. A space follows every entry, and the expected texts need it too: a replayed
        // click reads "3* 4* ", with a space at the end.
        std::ostringstream out;
        for (const auto &delivery : desktop.events().deliveries()) {
            out << delivery.event.type;
            if (delivery.event.integerField(SystemValues::EventField::SourceUserData) ==
                Platform::EventMarker::ClickReplay)
                out << "*";
            out << " ";
        }
        return out.str();
    }

    // Declared first because the applications and the tap are built from it; members are destroyed
    // in reverse order, so it also outlives the fixture's hold on them.
    FakeDesktop desktop;
    std::shared_ptr<FakeApplication> front =
        desktop.workspace().addApplication(FakeApplication::Setup::of(frontPid, frontID));
    std::shared_ptr<FakeApplication> other =
        desktop.workspace().addApplication(FakeApplication::Setup::of(otherPid, "com.apple.finder"));
    // One entry per call of onTrace. An empty entry means that no trail is to be shown, which
    // differs from no call at all.
    std::vector<MouseGestureTap::Points> traces;
    std::vector<std::string> feedback;
    std::vector<std::string> actions;
    // A shortcut recorder of the program takes the presses while this is true.
    bool recording = false;
    // Declared after the vectors and the flag its callbacks reach through this, so the fixture
    // lets go of the tap before those members are destroyed.
    std::shared_ptr<MouseGestureTap> tap = MouseGestureTap::create(
        desktop, {.onTrace = [this](const MouseGestureTap::Points &points) { traces.push_back(points); },
                  .onFeedback = [this](const std::string &text) { feedback.push_back(text); },
                  .onAction =
                      [this](const MouseGestureRule &rule, const Tavrin::TargetApplication &app) {
                          // Joins rule and target process, as in "右半屏@501", so a right rule run on
                          // the wrong application fails the comparison too.
                          actions.push_back(rule.name + "@" + std::to_string(app.pid));
                      },
                  .isRecordingShortcut = [this] { return recording; }});
};

// One row of the table. setup is a plain function pointer, so its lambdas can't capture anything
// and get the desktop and the second application as arguments.
struct Script {
    const char *name;
    // Changes the desktop before the script; `other` is the Finder stand-in.
    void (*setup)(FakeDesktop &, const std::shared_ptr<FakeApplication> &other);
    std::vector<Step> steps;
    std::string arrives;
    std::vector<std::string> feedback;
    std::vector<std::string> actions;
};

// For rows that keep the desktop of SetUp(). The test calls setup without checking it, so a null
// pointer in a row would crash.
void nothing(FakeDesktop &, const std::shared_ptr<FakeApplication> &) {}

// Taken from the tap instead of spelt out, so the expectations follow a change of wording.
const std::string cancelled = MouseGestureTap::cancelledFeedback;
const std::string unmatched = MouseGestureTap::unmatchedFeedback;
const std::string ranRightHalf = "右半屏@501";

class MouseGestureTapScripts : public MouseGestureTapTest, public testing::WithParamInterface<Script> {};

// Checks the three outputs together, because a script can go wrong in one alone: a stroke may run
// its action and still leak its press to the application.
TEST_P(MouseGestureTapScripts, SwallowReplayOrPass) {
    const auto &c = GetParam();
    // The tap is already listening at this point, and nothing settles before the first step, so
    // the press itself has to be judged against the changed desktop.
    c.setup(desktop, other);
    play(c.steps);
    EXPECT_EQ(arrived(), c.arrives);
    EXPECT_EQ(feedback, c.feedback);
    EXPECT_EQ(actions, c.actions);
    // A script must leave no stroke open, whichever way it ended; otherwise the next press would
    // meet leftover state.
    EXPECT_FALSE(tap->isCapturing());
}

// 3/4/7: right down/up/dragged, 25/26/27: middle, 10: key down.
INSTANTIATE_TEST_SUITE_P(
    Table, MouseGestureTapScripts,
    testing::Values(
        Script{"stroke_runs_its_rule", nothing, stroke(200, 0), "", {"→ → 右半屏"}, {ranRightHalf}},
        Script{"click_is_replayed_once_marked", nothing, {down(400, 300), up(400, 300)}, "3* 4* ", {}, {}},
        Script{"movement_below_the_start_distance_is_a_click", nothing, stroke(27, 0), "3* 4* ", {}, {}},
        Script{"exactly_the_start_distance_is_a_stroke",
               nothing,
               stroke(28, 0),
               "",
               {"→ → 右半屏"},
               {ranRightHalf}},
        Script{"no_rules_for_the_front_application",
               [](FakeDesktop &desktop, const std::shared_ptr<FakeApplication> &other) {
                   desktop.workspace().setFrontmost(other);
                   // The window under the pointer changes owner along with the front application.
                   // Without this the press would pass because of a foreign window, and the row
                   // would say nothing about missing rules.
                   desktop.windowList()->setWindows({window(otherPid, {100, 100, 800, 600})});
               },
               stroke(200, 0),
               "3 7 7 7 7 7 7 7 7 7 7 4 ",
               {},
               {}},
        Script{"shift_held_without_a_shift_rule",
               nothing,
               {down(400, 300, Flag::Shift), up(400, 300)},
               "3 4 ",
               {},
               {}},
        Script{"option_rule", nothing, stroke(0, 200, Flag::Alternate), "", {"↓ → 向下"}, {"向下@501"}},
        Script{
            "recorded_stroke", nothing, lStroke(Flag::Command), "", {"已录制轨迹 → 录制的"}, {"录制的@501"}},
        Script{"far_from_the_recording", nothing, stroke(200, 0, Flag::Command), "", {unmatched}, {}},
        Script{"unrecognised_stroke", nothing, stroke(-200, 0), "", {unmatched}, {}},
        Script{"middle_button_rule",
               nothing,
               {middle(Type::OtherMouseDown, 400, 300), middle(Type::OtherMouseDragged, 400, 250),
                middle(Type::OtherMouseDragged, 400, 200), middle(Type::OtherMouseUp, 400, 200)},
               "",
               {"↑ → 中键上"},
               {"中键上@501"}},
        Script{"middle_press_during_a_stroke_passes_and_cancels_it",
               nothing,
               {down(400, 300), drag(500, 300), middle(Type::OtherMouseDown, 500, 300),
                middle(Type::OtherMouseUp, 500, 300), up(600, 300)},
               "25 26 ",
               {cancelled},
               {}},
        Script{"escape_cancels_and_is_swallowed",
               nothing,
               {down(400, 300), drag(500, 300), escape(), up(600, 300)},
               "",
               {MouseGestureTap::escapeFeedback, cancelled},
               {}},
        Script{"escape_without_a_stroke_passes", nothing, {escape()}, "10 ", {}, {}},
        Script{"another_window_in_front",
               [](FakeDesktop &desktop, const std::shared_ptr<FakeApplication> &) {
                   // The list runs from front to back. The small window spans x 350 to 450 and y
                   // 250 to 350, so it covers the press at (400, 300) and hides the front
                   // application's window there.
                   desktop.windowList()->setWindows(
                       {window(otherPid, {350, 250, 100, 100}), window(frontPid, {100, 100, 800, 600})});
               },
               {down(400, 300), up(400, 300)},
               "3 4 ",
               {},
               {}},
        Script{"a_floating_panel_does_not_decide",
               [](FakeDesktop &desktop, const std::shared_ptr<FakeApplication> &) {
                   // The same window as in the row above, but on layer 3. It is skipped, the front
                   // application's window decides, and the held click comes back marked.
                   desktop.windowList()->setWindows(
                       {window(otherPid, {350, 250, 100, 100}, 3), window(frontPid, {100, 100, 800, 600})});
               },
               {down(400, 300), up(400, 300)},
               "3* 4* ",
               {},
               {}},
        Script{"on_the_desktop", nothing, {down(50, 50), up(50, 50)}, "3 4 ", {}, {}},
        Script{"longer_than_fifteen_seconds",
               nothing,
               {down(400, 300), drag(450, 300), wait(15.01), drag(600, 300), up(600, 300)},
               "",
               {cancelled},
               {}},
        Script{"exactly_fifteen_seconds_still_runs",
               nothing,
               {down(400, 300), drag(450, 300), wait(15), drag(600, 300), up(600, 300)},
               "",
               {"→ → 右半屏"},
               {ranRightHalf}},
        Script{"front_application_switched",
               nothing,
               {down(400, 300), drag(450, 300), switchFront(), drag(600, 300), up(600, 300)},
               "",
               {cancelled},
               {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MouseGestureTapTest, TheTrailFollowsTheStrokeOnceItMovedAndHidesAtTheEnd) {
    // The drags lie 1, 10, 30 and 31 points from the press, so the start distance of 28 is crossed
    // at the third one.
    play({down(400, 300), drag(401, 300), drag(410, 300), drag(430, 300), drag(431, 300), up(440, 300)});
    using Points = MouseGestureTap::Points;
    // Trails stay empty until the start distance is passed, and then include the earlier point
    // (410, 300). The points at 401 and 431 lie a single point from their kept neighbour and are
    // left out, so the trail after 431 equals the one before it.
    EXPECT_EQ(traces,
              (std::vector<Points>{
                  {}, {}, {{400, 300}, {410, 300}, {430, 300}}, {{400, 300}, {410, 300}, {430, 300}}, {}}));
}

TEST_F(MouseGestureTapTest, WithTheTrailOffOnlyEmptyTrailsAreHandedOut) {
    auto c = configuration();
    c.showTrail = false;
    tap->setConfiguration(c);
    play(stroke(200, 0));
    // The loop would also pass with no trails at all; the check after it proves that the stroke
    // was followed and its rule still ran.
    for (const auto &points : traces)
        EXPECT_TRUE(points.empty());
    EXPECT_EQ(actions, std::vector<std::string>{ranRightHalf});
}

// Every way the owner or the system ends a stroke from outside: the trail goes (at once, or at the
// next drag for a quit that the tap only learns of then), and the release reports the cancel
// without reaching the application.
TEST_F(MouseGestureTapTest, SwitchesAndTheSystemCancelAStrokeInProgress) {
    // Quitting comes last because the reset at the head of the loop can't bring the terminated
    // application back, and a later round would find no target for its stroke.
    const std::vector<std::pair<const char *, std::function<void()>>> cancels{
        {"disabled", [&] { tap->setEnabled(false); }},
        {"configuration changed", [&] { tap->setConfiguration(MouseGestureConfiguration{}); }},
        {"practice mode", [&] { tap->setPracticeMode(true); }},
        {"tap timed out",
         [&] { desktop.events().disableTap(desktop.events().ownTaps().front()->identifier()); }},
        {"application quit", [&] { front->terminate(); }},
    };
    for (const auto &[name, cancel] : cancels) {
        SCOPED_TRACE(name);
        // All rounds share one tap, so this undoes what the previous one changed: an emptied
        // configuration, a disabled tap or practice mode.
        tap->setConfiguration(configuration());
        tap->setEnabled(true);
        tap->setPracticeMode(false);
        feedback.clear();
        // The drag goes 50 points, past the start distance, so the cancel meets a stroke that is
        // being drawn and not a mere press.
        play({down(400, 300), drag(450, 300)});
        ASSERT_TRUE(tap->isCapturing());
        // Cleared after the stroke has begun, so the first entry below is the first trail handed
        // out because of the cancel or the drag after it.
        traces.clear();
        cancel();
        desktop.settle();
        play({drag(600, 300)});
        EXPECT_EQ(traces.front(), MouseGestureTap::Points{});
        EXPECT_EQ(traces.back(), MouseGestureTap::Points{});
        play({up(600, 300)});
        // Exactly one report: the cancel itself and the drag after it must not add their own.
        // Feedback is cleared per round, while arrived() still covers the rounds before.
        EXPECT_EQ(feedback, std::vector<std::string>{cancelled});
        EXPECT_EQ(arrived(), "");
        // Holds even in the round that disabled the tap; it has to keep listening to swallow the
        // release of a press the application never saw.
        EXPECT_TRUE(tap->isListening());
    }
    EXPECT_TRUE(actions.empty());
}

// A click, a stroke and an Escape, each told by the capture's state changes.
TEST_F(MouseGestureTapTest, TheCaptureNamesEachStateItEnters) {
    using Strings = std::vector<std::string>;
    // Ten drags make one change to drawing, and the drag after Escape makes none: entries stand
    // for changes of state, not for events.
    const std::vector<std::pair<std::vector<Step>, Strings>> cases{
        {{down(400, 300), up(400, 300)},
         {"from=idle on=buttonDown to=pressed", "from=pressed on=buttonUp to=idle"}},
        {stroke(200, 0),
         {"from=idle on=buttonDown to=pressed", "from=pressed on=drag to=drawing",
          "from=drawing on=buttonUp to=idle"}},
        {{down(400, 300), drag(450, 300), escape(), drag(600, 300), up(600, 300)},
         {"from=idle on=buttonDown to=pressed", "from=pressed on=drag to=drawing",
          "from=drawing on=escape to=cancelled", "from=cancelled on=buttonUp to=idle"}},
    };
    // The log keeps growing over the cases, so this marks where the current one begins: 0, then 2
    // after the click, then 5 after the stroke.
    std::size_t seen = 0;
    for (const auto &[steps, changes] : cases) {
        play(steps);
        const auto all = desktop.logging().stateChanges(MouseGestureTap::logCategory);
        EXPECT_EQ(Strings(all.begin() + long(seen), all.end()), changes);
        seen = all.size();
        EXPECT_EQ(tap->state(), MouseGestureTap::State::idle);
    }
}

TEST_F(MouseGestureTapTest, AStrokeOfMoreThanTheLimitOfPointsIsCancelled) {
    std::vector<Step> steps{down(400, 300)};
    // The points run in rows of 100, 2 apart: i = 99 gives (598, 300) and i = 100 gives (400,
    // 302). The spacing is wider than the 1-point moves that the trail leaves out. With the press,
    // the drags make pointLimit + 1 points, one too many.
    for (std::size_t i = 1; i <= MouseGestureTap::pointLimit; ++i)
        steps.push_back(drag(400 + 2.0 * double(i % 100), 300 + 2.0 * double(i / 100)));
    steps.push_back(up(400, 300));
    play(steps);
    EXPECT_EQ(feedback, std::vector<std::string>{cancelled});
}

TEST_F(MouseGestureTapTest, InTheProgramItselfThePracticeCanvasAndARecorderTakeThePress) {
    auto own = desktop.workspace().own();
    auto c = configuration();
    // The program gets an entry and a matching rule of its own, so the presses below pass because
    // of the recorder and the practice mode and not for want of a rule.
    c.apps.push_back({"com.example.tavrin", "Tavrin", ""});
    auto ownRule = rule("自己", MousePattern::right, Domvel::Action::rightHalf);
    ownRule.bundleID = "com.example.tavrin";
    c.rules.push_back(ownRule);
    tap->setConfiguration(c);
    desktop.workspace().setFrontmost(own);
    desktop.windowList()->setWindows({window(own->processIdentifier(), {100, 100, 800, 600})});
    recording = true;
    play({down(400, 300), up(400, 300)});
    recording = false;
    tap->setPracticeMode(true);
    play({down(400, 300), up(400, 300)});
    // Neither click carries the replay star, so both went straight through instead of being held
    // and sent again.
    EXPECT_EQ(arrived(), "3 4 3 4 ");
    tap->setPracticeMode(false);
    // With both exceptions off, a press at the same place is captured and the program's own rule
    // runs, on its own process.
    play(stroke(200, 0));
    EXPECT_EQ(actions, std::vector<std::string>{"自己@" + std::to_string(own->processIdentifier())});
}

TEST_F(MouseGestureTapTest, WithoutTrustStartRemovesTheTapAndAFailedListLetsThePressPass) {
    // Just the one read for this press fails. Without a window list the tap can't tell whose
    // window was hit, so it leaves the click alone; it isn't held and replayed.
    desktop.windowList()->failNextReads(1);
    play({down(400, 300), up(400, 300)});
    EXPECT_EQ(arrived(), "3 4 ");
    desktop.trust().setTrusted(false);
    // A second start() on a running tap checks the trust again, and it must take the existing tap
    // away, not merely report failure.
    tap->start();
    EXPECT_FALSE(tap->isListening());
    EXPECT_TRUE(desktop.events().ownTaps().empty());
}

} // namespace
