/*
 * Drives the key-mapping engine through sequences of presses, repeats, releases, timer flushes and
 * application changes, and compares the answer to each. Two pieces of engine state run through the
 * tests: the answer held for a key that is down, which its repeats and release follow, and one
 * pending first press that waits for a second. Scenario tables cover the event sequences; the
 * separate tests cover changes to rules, interval or enabled state between events. The last test
 * checks a small tracker that turns changes of the Fn flag into key events.
 */
#include "LunketCore/FunctionModifierTransitionTracker.h"
#include "LunketCore/MappingEngine.h"
#include "RuleFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace RuleFixtures;
using Domvel::Action;
using LunketCore::MappedKey;
using LunketCore::MappingEngine;

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace MappingEngineTests {

namespace {

// Binary-exact times and interval, so window ends are tested at the exact boundary.
constexpr double interval = 0.5;

// The fields are key code, modifiers and label. Rules and events are built from the same
// constants, so a scenario that needs an event unlike its rule, such as a release without control,
// writes the key out in place.
const Key ctrlW{13, control, "W"}, ctrlH{4, control, "H"}, ctrlJ{38, control, "J"}, ctrlK{40, control, "K"},
    ctrlL{37, control, "L"}, ctrlUp{126, control, "↑"}, ctrlX{7, control, "X"}, fn{63, 0, "fn"};
const Key optionDelete{51, option, "⌫"}, left{123, 0, "←"}, a{0, 0, "A"}, b{11, 0, "B"}, c{8, 0, "C"};

// down is a fresh press and is decided anew even if the key is still held, which covers a lost
// release. repeat only follows a held answer: a repeat with no mapped press before it gives
// nothing. flush plays the part of the timer that ends a wait, and activate reports the
// application now in front.
enum class Op { down, up, repeat, flush, activate };

// The answer a step expects, described by the rule it comes from.
struct Expected {
    // Counts disabled rules too, so with a disabled rule first, the first rule that can match is
    // 1.
    int rule = -1; // position in the scenario's rules; -1: no answer
    bool replay = false;
    bool execute = false;
    bool suppress = false;
};
const Expected none{};
// Also describes a release: it carries the same target and rule as the press, with no flag set.
Expected sends(int rule) {
    return {rule};
}
// The action runs on this event. The answer still carries the rule's target.
Expected runs(int rule) {
    return {rule, false, true};
}
// The event is consumed with no output. The answer names the double-press rule and its target even
// though nothing is sent, and the release of a swallowed press is swallowed as well.
Expected swallows(int rule) {
    return {rule, false, false, true};
}
// Gives back the key that was withheld when the wait ran out. This happens if no single-press rule
// applies to the same trigger; if one does, its target is sent instead.
Expected replays(int rule) {
    return {rule, true};
}

// Time comes from the step, so no test has to wait and time can even run backwards. With a press
// pending from 10.0, one at 9.75 starts a new wait; the window then ends at 10.25, and a press at
// exactly that time completes it.
struct Step {
    Op op;
    Key key;
    double time;
    std::optional<std::string> app;
    Expected expected;
};

// The steps share one engine, so each expectation depends on those before it. Expected::rule is a
// position in rules; inserting a rule shifts the numbers.
struct Scenario {
    std::string name;
    std::vector<MappingRule> rules;
    std::vector<Step> steps;
};

// Must stay in the namespace of Scenario for GoogleTest to find it; failures then show the name in
// place of raw bytes.
void PrintTo(const Scenario &scenario, std::ostream *out) {
    *out << scenario.name;
}

// Builds the full answer from the scenario's own rules, so the comparison covers the rule as well
// as the shortcut. For a single-press rule at position 1, sends(1) becomes rules[1].target with no
// flag set.
std::optional<MappedKey> expectedAnswer(const std::vector<MappingRule> &rules, const Expected &expected) {
    if (expected.rule < 0)
        return std::nullopt;
    const auto &rule = rules[static_cast<std::size_t>(expected.rule)];
    // A replay takes the rule's source, the key the user pressed; the other answers take the
    // target, swallowed ones included.
    return MappedKey(expected.replay ? rule.source : rule.target, rule, expected.execute, expected.suppress,
                     expected.replay);
}

// Turns one step into one engine call. A flush uses only the time and an activation only the
// application, so the other fields of those steps may stay empty.
std::optional<MappedKey> perform(MappingEngine &engine, const Step &step) {
    const auto key = Shortcut::stored(step.key.code, step.key.modifiers, step.key.label);
    // The view borrows the string inside step, which outlives the call.
    std::optional<std::string_view> app;
    if (step.app)
        app = *step.app;
    switch (step.op) {
    case Op::down:
        return engine.route(key, true, false, app, false, step.time);
    case Op::up:
        return engine.route(key, false, false, app, false, step.time);
    case Op::repeat:
        return engine.route(key, true, true, app, false, step.time);
    case Op::flush:
        return engine.flushPending(step.time);
    case Op::activate:
        // An activation has no answer of its own, so such steps expect none. Its effect shows in a
        // later flush or press.
        engine.applicationDidActivate(app);
        return std::nullopt;
    }
    return std::nullopt;
}

// An empty application serves two purposes: in a rule it means the rule applies everywhere, in an
// event it means no application is given.
const std::optional<std::string> global;
// A rule for the application in front hides global rules with the same trigger. With a global
// single press and a double press for appA on ctrlK, a press in appA is swallowed and waits, while
// in appB it is sent at once.
const std::string appA = "com.example.a", appB = "com.example.b";

// The window includes its end. With Fn pressed at 10.0 and an interval of 0.5, a second press at
// 10.5 sends. One at 10.75 is too late: it drops the first wait without a replay and starts its
// own, so the flush at 11.0 gives nothing and the one at 11.25 replays. A wait also ends without
// output when another key is pressed or, for an application's rule, when a different application
// comes to the front; a global wait survives that change.
std::vector<Scenario> scenarios() {
    // Volume acts again on each repeat, so holding the key keeps changing it; a window action such
    // as leftHalf acts on the press alone. The release of either is a plain answer that runs
    // nothing.
    const auto volume = rule("音量", ctrlUp, a, global, {}, Action::volumeUp);
    return {
        {"a single press is held: repeats and the release follow it, a second release is nothing",
         {rule("删词", ctrlW, optionDelete)},
         {{Op::down, ctrlW, 1.0, global, sends(0)},
          {Op::repeat, ctrlW, 1.1, global, sends(0)},
          {Op::up, ctrlW, 1.2, global, sends(0)},
          {Op::up, ctrlW, 1.3, global, none}}},
        {"a volume action runs again on every repeat, never on the release",
         {volume},
         {{Op::down, ctrlUp, 1.0, global, runs(0)},
          {Op::repeat, ctrlUp, 1.1, global, runs(0)},
          {Op::repeat, ctrlUp, 1.2, global, runs(0)},
          {Op::up, ctrlUp, 1.3, global, sends(0)}}},
        {"a window action runs once per press",
         {rule("左半", ctrlL, a, global, {}, Action::leftHalf)},
         {{Op::down, ctrlL, 1.0, global, runs(0)},
          {Op::repeat, ctrlL, 1.1, global, sends(0)},
          {Op::up, ctrlL, 1.2, global, sends(0)}}},
        {"an explicit shortcut action sends the target and runs nothing",
         {rule("发送", ctrlW, optionDelete, global, {}, Action::shortcut)},
         {{Op::down, ctrlW, 1.0, global, sends(0)}}},
        {"double press on Fn: the first press and its release are swallowed, the second at the "
         "exact end of the window sends",
         {doublePress(rule("Fn", fn, a))},
         {{Op::down, fn, 10.0, global, swallows(0)},
          {Op::up, fn, 10.1, global, swallows(0)},
          {Op::down, fn, 10.5, global, sends(0)},
          {Op::repeat, fn, 10.6, global, swallows(0)},
          {Op::up, fn, 10.7, global, sends(0)},
          {Op::flush, {}, 11.0, global, none}}},
        {"a second press after the window starts a new wait, which replays the key when it runs out",
         {doublePress(rule("Fn", fn, a))},
         {{Op::down, fn, 10.0, global, swallows(0)},
          {Op::up, fn, 10.1, global, swallows(0)},
          {Op::down, fn, 10.75, global, swallows(0)},
          {Op::up, fn, 10.8, global, swallows(0)},
          {Op::flush, {}, 11.0, global, none},
          {Op::flush, {}, 11.25, global, replays(0)}}},
        {"a flush before the deadline keeps the wait; at the deadline it replays once",
         {doublePress(rule("Fn", fn, a))},
         {{Op::down, fn, 10.0, global, swallows(0)},
          {Op::flush, {}, 10.25, global, none},
          {Op::flush, {}, 10.5, global, replays(0)},
          {Op::flush, {}, 10.6, global, none}}},
        {"a press earlier than the pending one starts a new wait instead of completing it",
         {doublePress(rule("Fn", fn, a))},
         {{Op::down, fn, 10.0, global, swallows(0)},
          {Op::up, fn, 10.1, global, swallows(0)},
          {Op::down, fn, 9.75, global, swallows(0)},
          {Op::up, fn, 9.8, global, swallows(0)},
          {Op::down, fn, 10.25, global, sends(0)}}},
        {"double and single press in one scope: a second press sends the double output, a wait "
         "that runs out sends the single output late",
         {doublePress(rule("连按", ctrlJ, a)), rule("单按", ctrlJ, b)},
         {{Op::down, ctrlJ, 1.0, global, swallows(0)},
          {Op::up, ctrlJ, 1.1, global, swallows(0)},
          {Op::down, ctrlJ, 1.2, global, sends(0)},
          {Op::up, ctrlJ, 1.3, global, sends(0)},
          {Op::down, ctrlJ, 2.0, global, swallows(0)},
          {Op::up, ctrlJ, 2.1, global, swallows(0)},
          {Op::flush, {}, 2.5, global, sends(1)}}},
        {"an application's double-press rule hides the global single-press rule there only",
         {rule("全局", ctrlK, a), doublePress(rule("应用", ctrlK, b, appA))},
         {{Op::down, ctrlK, 1.0, appA, swallows(1)},
          {Op::up, ctrlK, 1.1, appA, swallows(1)},
          {Op::flush, {}, 1.5, appA, replays(1)},
          {Op::down, ctrlK, 2.0, appB, sends(0)},
          {Op::up, ctrlK, 2.1, appB, sends(0)},
          {Op::down, ctrlK, 3.0, global, sends(0)}}},
        {"a wait on an application rule ends when another application comes to the front",
         {doublePress(rule("应用", ctrlK, a, appA))},
         {{Op::down, ctrlK, 1.0, appA, swallows(0)},
          {Op::up, ctrlK, 1.1, appA, swallows(0)},
          {Op::activate, {}, 1.2, appB, none},
          {Op::flush, {}, 1.5, appB, none},
          {Op::down, ctrlK, 2.0, appA, swallows(0)},
          {Op::activate, {}, 2.1, appA, none},
          {Op::flush, {}, 2.5, appA, replays(0)},
          {Op::down, ctrlK, 3.0, appA, swallows(0)},
          {Op::up, ctrlK, 3.1, appA, swallows(0)},
          {Op::down, ctrlK, 3.2, appB, none}, // the application changed under the wait
          {Op::flush, {}, 3.5, appB, none}}},
        {"a wait on a global rule survives application changes",
         {doublePress(rule("全局", ctrlJ, a))},
         {{Op::down, ctrlJ, 1.0, appA, swallows(0)},
          {Op::up, ctrlJ, 1.1, appA, swallows(0)},
          {Op::activate, {}, 1.2, appB, none},
          {Op::down, ctrlJ, 1.3, appB, sends(0)}}},
        {"another key pressed while waiting drops the wait without output",
         {doublePress(rule("连按", ctrlJ, a)), rule("单按", ctrlJ, b)},
         {{Op::down, ctrlJ, 1.0, global, swallows(0)},
          {Op::up, ctrlJ, 1.1, global, swallows(0)},
          {Op::down, ctrlX, 1.2, global, none},
          {Op::flush, {}, 1.5, global, none}}},
        {"a press whose chosen rules lack a double press drops a global wait",
         {rule("应用单按", ctrlK, a, appA), doublePress(rule("全局连按", ctrlK, b))},
         {{Op::down, ctrlK, 1.0, appB, swallows(1)},
          {Op::up, ctrlK, 1.1, appB, swallows(1)},
          {Op::down, ctrlK, 1.2, appA, sends(0)},
          {Op::flush, {}, 1.5, appA, none}}},
        {"an automatic repeat of a key that was never mapped is not mapped",
         {rule("删词", ctrlW, optionDelete)},
         {{Op::repeat, ctrlW, 1.0, global, none}, {Op::down, ctrlW, 1.1, global, sends(0)}}},
        {"the held answer follows repeats whatever their modifiers",
         {rule("左", ctrlH, left)},
         {{Op::down, ctrlH, 1.0, global, sends(0)},
          {Op::repeat, {4, 0, "H"}, 1.1, global, sends(0)},
          {Op::up, {4, 0, "H"}, 1.2, global, sends(0)}}},
        {"a fresh press of a key whose release was lost is decided anew, not with the stale answer",
         {rule("左", ctrlH, left)},
         {{Op::down, ctrlH, 1.0, global, sends(0)},
          {Op::down, {4, 0, "H"}, 2.0, global, none},
          {Op::up, {4, 0, "H"}, 2.1, global, none},
          {Op::down, ctrlH, 3.0, global, sends(0)},
          {Op::down, ctrlH, 4.0, global, sends(0)}}},
        {"the first enabled rule of a trigger wins; matching ignores labels and bits outside the mask",
         {disabled(rule("停用", ctrlL, a)), rule("第一", ctrlL, b), rule("第二", ctrlL, c)},
         {{Op::down, {37, control | fnFlag | 0x10000, "x"}, 1.0, global, sends(1)},
          {Op::down, {37, control | shift, "L"}, 1.1, global, none}}},
        {"a volume rule of one application does not act when repeated in another",
         {rule("音量", ctrlUp, a, appA, {}, Action::volumeUp)},
         {{Op::down, ctrlUp, 1.0, appA, runs(0)},
          {Op::repeat, ctrlUp, 1.1, appB, sends(0)},
          {Op::repeat, ctrlUp, 1.2, appA, runs(0)},
          {Op::up, ctrlUp, 1.3, appB, sends(0)}}},
    };
}

class MappingEngineScenario : public testing::TestWithParam<Scenario> {};

TEST_P(MappingEngineScenario, AnswersEachEvent) {
    const auto &scenario = GetParam();
    // A new engine for each scenario keeps held keys and waits from leaking into the next one.
    MappingEngine engine(interval);
    engine.setRules(scenario.rules);
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        const auto &step = scenario.steps[i];
        // A mismatch does not stop the loop. As the engine keeps its state, later steps may fail
        // as a consequence, so start from the lowest step number reported.
        EXPECT_EQ(perform(engine, step), expectedAnswer(scenario.rules, step.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, MappingEngineScenario, testing::ValuesIn(scenarios()),
                         [](const testing::TestParamInfo<Scenario> &info) {
                             // The descriptive names hold spaces and punctuation, which test names
                             // may not; the number is the position in scenarios() counted from 1.
                             return "scenario" + std::to_string(info.index + 1);
                         });

// These three helpers send single events for the tests below. Only this one takes an application
// and the suspended flag; up and repeat pass neither, as the tests use them to follow an answer
// that is already held.
std::optional<MappedKey> down(MappingEngine &engine, const Key &key, double time,
                              std::optional<std::string_view> app = std::nullopt, bool suspended = false) {
    return engine.route(Shortcut(key.code, key.modifiers, key.label), true, false, app, suspended, time);
}
std::optional<MappedKey> up(MappingEngine &engine, const Key &key, double time) {
    return engine.route(Shortcut(key.code, key.modifiers, key.label), false, false, std::nullopt, false,
                        time);
}
std::optional<MappedKey> repeat(MappingEngine &engine, const Key &key, double time) {
    return engine.route(Shortcut(key.code, key.modifiers, key.label), true, true, std::nullopt, false, time);
}

} // namespace

TEST(MappingEngine, PendingDeadlineIsTheFirstPressPlusTheInterval) {
    MappingEngine engine(interval);
    engine.setRules({doublePress(rule("Fn", fn, a))});
    EXPECT_EQ(engine.pendingDeadline(), std::nullopt);
    down(engine, fn, 10.0);
    EXPECT_EQ(engine.pendingDeadline(), 10.5);
    EXPECT_EQ(engine.pendingTime(), 10.0);
    engine.cancelPending();
    EXPECT_EQ(engine.pendingDeadline(), std::nullopt);
    // 11.0 is past the old deadline of 10.5, so an uncancelled wait would have replayed here.
    EXPECT_EQ(engine.flushPending(11.0), std::nullopt);
}

TEST(MappingEngine, WindowEndsFollowTheFormulaForInexactTimes) {
    // 0.15 + 0.32 - 0.15 is a little below 0.32 in binary: the second press counts, and a flush at
    // the computed deadline (not at t + 0.32 rounded differently) resolves the wait.
    MappingEngine engine(0.32);
    const std::vector rules{doublePress(rule("Fn", fn, a))};
    engine.setRules(rules);
    down(engine, fn, 0.15);
    up(engine, fn, 0.2);
    EXPECT_EQ(down(engine, fn, 0.15 + 0.32), MappedKey(rules[0].target, rules[0]));

    // The press before this one was never released. A fresh press is decided anew, so it opens a
    // new wait.
    down(engine, fn, 5.0);
    const auto deadline = *engine.pendingDeadline();
    // nextafter towards zero gives the largest double below the deadline, so the two flushes
    // differ by the smallest possible step.
    EXPECT_EQ(engine.flushPending(std::nextafter(deadline, 0.0)), std::nullopt);
    EXPECT_TRUE(engine.flushPending(deadline).has_value());
}

// The interval is read at every decision: a new one applies to the next wait and to the one
// already waiting, shorter or longer.
TEST(MappingEngine, ANewIntervalAppliesToTheWaitingDecisionToo) {
    struct Case {
        const char *name;
        bool whileWaiting;
        double interval;
    };
    for (const auto &c :
         {Case{"set before the first press", false, 0.25}, Case{"shortened while waiting", true, 0.25},
          Case{"lengthened while waiting", true, 1.0}}) {
        SCOPED_TRACE(c.name);
        MappingEngine engine(interval);
        const std::vector rules{doublePress(rule("Fn", fn, a))};
        engine.setRules(rules);
        // The new interval is set either before the press or during the wait, never both. The
        // deadline is 1.25 for both 0.25 cases and 2.0 for the lengthened one.
        if (!c.whileWaiting)
            engine.setDoublePressInterval(c.interval);
        down(engine, fn, 1.0);
        up(engine, fn, 1.1);
        if (c.whileWaiting)
            engine.setDoublePressInterval(c.interval);
        EXPECT_EQ(engine.doublePressInterval(), c.interval);
        EXPECT_EQ(engine.pendingDeadline(), 1.0 + c.interval);
        // This flush must leave the wait in place, because the press on the next line has to
        // complete it.
        EXPECT_EQ(engine.flushPending(std::nextafter(1.0 + c.interval, 0.0)), std::nullopt);
        EXPECT_EQ(down(engine, fn, 1.0 + c.interval), MappedKey(rules[0].target, rules[0]))
            << "a second press at the window's end is the double press";
    }
}

// The list is compared as a whole by value. Setting an equal copy must not disturb a wait, or a
// caller that sets its rules again without a change would break double presses.
TEST(MappingEngine, EqualRuleListKeepsTheWaitAndADifferentOneDropsIt) {
    MappingEngine engine(interval);
    const std::vector rules{doublePress(rule("连按", ctrlJ, a)), rule("单按", ctrlJ, b)};
    engine.setRules(rules);
    down(engine, ctrlJ, 1.0);
    engine.setRules(rules); // a copy, equal in every field
    EXPECT_EQ(engine.pendingDeadline(), 1.5);
    // The wait ran out and rule 1 has the same trigger as a single press, so its target is sent
    // late instead of a replay.
    EXPECT_EQ(engine.flushPending(1.5), MappedKey(rules[1].target, rules[1]));

    down(engine, ctrlJ, 2.0);
    auto changed = rules;
    // Only the single-press rule changes. The double-press rule that started the wait is the same,
    // yet the wait is dropped.
    changed[1].enabled = false;
    engine.setRules(changed);
    EXPECT_EQ(engine.pendingDeadline(), std::nullopt);
    EXPECT_EQ(engine.flushPending(2.5), std::nullopt);
    // The swallowed press is still held across the change: its release stays swallowed.
    EXPECT_EQ(up(engine, ctrlJ, 2.6), MappedKey(rules[0].target, rules[0], false, true));
}

// A held volume key keeps its answer when the rules change, but whether a repeat acts is decided
// again each time. Once the rule is gone or the engine is off, repeats still carry the target so
// the key stays consistent until its release, and the action no longer runs.
TEST(MappingEngine, VolumeRepeatsStopActingOnceTheRuleChanges) {
    MappingEngine engine(interval);
    const std::vector rules{rule("音量", ctrlUp, a, global, {}, Action::volumeUp)};
    engine.setRules(rules);
    EXPECT_EQ(down(engine, ctrlUp, 1.0), MappedKey(rules[0].target, rules[0], true));
    auto changed = rules;
    changed[0].enabled = false;
    engine.setRules(changed);
    EXPECT_EQ(repeat(engine, ctrlUp, 1.1), MappedKey(rules[0].target, rules[0], false));

    // An equal rule in a new list counts as still in force.
    engine.setRules(rules);
    EXPECT_EQ(repeat(engine, ctrlUp, 1.2), MappedKey(rules[0].target, rules[0], true));
    engine.setEnabled(false);
    EXPECT_EQ(repeat(engine, ctrlUp, 1.3), MappedKey(rules[0].target, rules[0], false));
    EXPECT_EQ(up(engine, ctrlUp, 1.4), MappedKey(rules[0].target, rules[0], false));
}

// The two ways to stop mapping are entered differently: disabling is engine state set once, while
// suspension is passed with each event. Both start here with ctrlH held and ctrlJ waiting.
TEST(MappingEngine, DisabledOrSuspendedMapsNoNewPressButReleasesStillResolve) {
    for (const bool suspend : {false, true}) {
        SCOPED_TRACE(suspend ? "suspended" : "disabled");
        MappingEngine engine(interval);
        const std::vector rules{rule("左", ctrlH, left), doublePress(rule("连按", ctrlJ, a))};
        engine.setRules(rules);
        EXPECT_TRUE(down(engine, ctrlH, 1.0).has_value());
        down(engine, ctrlJ, 1.1);
        if (!suspend)
            engine.setEnabled(false);
        EXPECT_EQ(down(engine, ctrlW, 1.2, std::nullopt, suspend), std::nullopt);
        EXPECT_EQ(engine.pendingDeadline(), std::nullopt);
        // The release takes the answer held since 1.0. Without it the target key would have gone
        // down with no matching key-up.
        EXPECT_EQ(up(engine, ctrlH, 1.3), MappedKey(rules[0].target, rules[0]));
        // The same press was answered at 1.0, so getting nothing here shows that new presses are
        // no longer mapped.
        EXPECT_EQ(down(engine, ctrlH, 1.4, std::nullopt, suspend), std::nullopt);
    }
}

TEST(MappingEngine, FlushAfterDisablingGivesNothing) {
    MappingEngine engine(interval);
    engine.setRules({doublePress(rule("Fn", fn, a))});
    down(engine, fn, 1.0);
    engine.setEnabled(false);
    // Enabled again before the flush, so the missing replay shows that disabling dropped the wait,
    // not that the engine was off at 1.5.
    engine.setEnabled(true);
    EXPECT_EQ(engine.flushPending(1.5), std::nullopt);
}

TEST(MappingEngine, ReplayCarriesTheRuleSourceLabel) {
    MappingEngine engine(interval);
    const std::vector rules{doublePress(rule("Fn", {63, 0, "fn"}, a))};
    engine.setRules(rules);
    engine.route(Shortcut(63, 0, ""), true, false, std::nullopt, false, 1.0);
    const auto replay = engine.flushPending(1.5);
    ASSERT_TRUE(replay.has_value());
    // The replay is built from the rule's source and not from the shortcut passed to route, so the
    // label is the rule's "fn".
    EXPECT_EQ(replay->shortcut, Shortcut(63, 0, "fn"));
    EXPECT_TRUE(replay->replaysInput);
}

TEST(MappingEngine, AnswersOutliveTheRuleListTheyCameFrom) {
    MappingEngine engine(interval);
    const std::vector rules{rule("左", ctrlH, left)};
    engine.setRules(rules);
    down(engine, ctrlH, 1.0);
    // The new list no longer has the rule behind the held key, so the answer has to keep what it
    // needs by itself until the release.
    engine.setRules({rule("别的", ctrlW, optionDelete)});
    EXPECT_EQ(up(engine, ctrlH, 1.1), MappedKey(rules[0].target, rules[0]));
}

TEST(MappingEngine, TakeHeldHandsBackEveryHeldAnswerAndForgetsThem) {
    MappingEngine engine(interval);
    const std::vector rules{rule("左", ctrlH, left), rule("音量", ctrlUp, a, global, {}, Action::volumeUp),
                            doublePress(rule("Fn", fn, b))};
    engine.setRules(rules);
    down(engine, ctrlH, 1.0);
    down(engine, ctrlUp, 1.0);
    // Fn goes last because a press of another key would drop its wait, which is checked further
    // down.
    down(engine, fn, 1.0);
    const auto taken = engine.takeHeld();
    // The answers come in the order of the presses; the key codes 4, 126 and 63 are not sorted.
    // The volume answer comes back without its execute flag, so handing it out does not run the
    // action again, and the swallowed Fn press keeps its suppress flag.
    EXPECT_EQ(taken, (std::vector{MappedKey(rules[0].target, rules[0]), MappedKey(rules[1].target, rules[1]),
                                  MappedKey(rules[2].target, rules[2], false, true)}));
    EXPECT_EQ(up(engine, ctrlH, 1.1), std::nullopt);
    EXPECT_EQ(engine.pendingDeadline(), 1.5); // the wait is not the caller's to lose here

    engine.reset();
    EXPECT_EQ(engine.pendingDeadline(), std::nullopt);
    EXPECT_TRUE(engine.takeHeld().empty());
}

// An event that is not modifier-like gives nothing and leaves the state alone, even when its Fn
// flag differs. Otherwise the state takes the new flag, and the answer is 63 if the raw code is 63
// or the flag changed. So code 56 with Fn newly down gives 63, and with Fn unchanged gives
// nothing.
TEST(FunctionModifierTransitionTracker, TurnsFnFlagChangesIntoKeyCode63) {
    struct Case {
        bool wasDown;
        std::uint16_t raw;
        bool functionDown;
        bool modifierLike;
        std::optional<std::uint16_t> expected;
        bool isDownAfter;
    };
    const Case cases[] = {
        {false, 63, true, false, std::nullopt, false}, // not a modifier-like event
        {false, 63, true, true, 63, true},
        {true, 63, true, true, 63, true}, // the Fn key itself always answers
        {true, 63, false, true, 63, false},
        {false, 56, false, true, std::nullopt, false}, // Shift changed, Fn did not
        {false, 56, true, true, 63, true},             // another key flipped Fn
        {true, 56, false, true, 63, false},
    };
    for (const auto &c : cases) {
        // Each row starts from its own tracker with wasDown as the state, so the rows do not
        // depend on their order.
        LunketCore::FunctionModifierTransitionTracker tracker(c.wasDown);
        EXPECT_EQ(tracker.canonicalKeyCode(c.raw, c.functionDown, c.modifierLike), c.expected);
        EXPECT_EQ(tracker.isDown(), c.isDownAfter);
    }
    LunketCore::FunctionModifierTransitionTracker tracker(true);
    // reset sets the state directly, with no key code to deliver.
    tracker.reset(false);
    EXPECT_FALSE(tracker.isDown());
}

} // namespace MappingEngineTests
