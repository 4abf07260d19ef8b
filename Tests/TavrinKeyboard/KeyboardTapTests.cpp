/*
 * Runs the keyboard tap end to end on the fake desktop: rules go in through setRules,
 * hardware-like keys through the fixture, and the checks read what reached the front application,
 * the log and the reported texts. A table covers plain remapping; separate tests cover held keys,
 * recording, bound actions, double presses and the tap's own health. Double-press tests must
 * advance the fake clock and then run the captured waiter by hand, because no time passes by
 * itself. delivered() empties its record, so a second call in a test shows new events alone.
 */
#include "KeyboardTapFixture.h"

#include "LunketCore/DirectionLayer.h"
#include "LunketCore/TerminalPresets.h"
#include "Support/WaitFor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using namespace KeyboardTapTesting;
using LunketCore::KeyboardTrigger;
using LunketCore::MappingRule;
using LunketCore::Shortcut;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace KeyCode = SystemValues::KeyCode;
namespace Flag = SystemValues::EventFlag;

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace KeyboardTapTests {

namespace {

constexpr std::uint64_t control = Flag::Control;
constexpr std::uint64_t command = Flag::Command;

// ---- remapping ----

struct RemapCase {
    std::string name;
    std::vector<MappingRule> rules;
    // Runs after the rules are in force and gets the fixture, so a case can mix key(), press() and
    // flags().
    std::function<void(KeyboardTapTest &)> input;
    // Compared as a whole and in order, in describe()'s format, so an extra or missing event fails
    // the case too.
    std::vector<std::string> delivered;
    // The texts reported through onMapping. Key releases add none: a press and its release give
    // one text.
    std::vector<std::string> mappings;
};

// GoogleTest finds this by its name and prints the sentence when a case fails, instead of the
// struct's raw bytes.
void PrintTo(const RemapCase &c, std::ostream *os) {
    *os << c.name;
}

class Remapping : public KeyboardTapTest, public ::testing::WithParamInterface<RemapCase> {};

TEST_P(Remapping, DeliversWhatTheRulesSay) {
    const auto &c = GetParam();
    tap->setRules(c.rules, true);
    c.input(*this);
    EXPECT_EQ(delivered(), c.delivered);
    EXPECT_EQ(mappings, c.mappings);
}

const Shortcut controlH(KeyCode::H, control, "H");
const Shortcut left(KeyCode::LeftArrow, 0, "←");
const Shortcut commandLeft(KeyCode::LeftArrow, command, "←");
const Shortcut fn(KeyCode::Function, 0, "fn");
const Shortcut escape(KeyCode::Escape, 0, "⎋");

// Expected flags are sums: a plain arrow carries 0x800000 for Fn and 0x200000 for the pad, giving
// 0xa00000, and Command adds 0x100000 to make 0xb00000. The tests are named by index because the
// sentences hold spaces and punctuation, which GoogleTest does not accept in a test name.
INSTANTIATE_TEST_SUITE_P(
    KeyboardTap, Remapping,
    ::testing::Values(
        RemapCase{"global rule: the arrow with its pad and Fn bits and our marker; the source never arrives",
                  {rule(controlH, left)},
                  [](KeyboardTapTest &t) { t.press(KeyCode::H, control); },
                  {"123↓ 0xa00000 ours", "123↑ 0xa00000 ours"},
                  {"Input：⌃H → ← · 已转换"}},
        RemapCase{"the rule's modifiers travel with the output",
                  {rule(controlH, commandLeft)},
                  [](KeyboardTapTest &t) { t.press(KeyCode::H, control); },
                  {"123↓ 0xb00000 ours", "123↑ 0xb00000 ours"},
                  {"Input：⌃H → ⌘← · 已转换"}},
        RemapCase{"a rule of another application leaves the key alone and says so for a named key",
                  {rule(controlH, left, "com.example.other")},
                  [](KeyboardTapTest &t) { t.press(KeyCode::H, control); },
                  {"4↓ 0x40000", "4↑ 0x40000"},
                  {"Input：收到 ⌃H · 未匹配启用的规则"}},
        RemapCase{"a rule of the front application applies",
                  {rule(controlH, left, frontBundle)},
                  [](KeyboardTapTest &t) { t.press(KeyCode::H, control); },
                  {"123↓ 0xa00000 ours", "123↑ 0xa00000 ours"},
                  {"Input：⌃H → ← · 已转换"}},
        RemapCase{"an unmatched key without a name passes silently",
                  {rule(controlH, left)},
                  [](KeyboardTapTest &t) { t.press(KeyCode::A); },
                  {"0↓ 0", "0↑ 0"},
                  {}},
        RemapCase{"repeats keep their autorepeat value",
                  {rule(controlH, left)},
                  [](KeyboardTapTest &t) {
                      t.key(KeyCode::H, true, control);
                      // The repeat is converted like the first press and reports again, so two
                      // downs and one up give three events but two mapping texts.
                      t.key(KeyCode::H, true, control, 1);
                      t.key(KeyCode::H, false, control);
                  },
                  {"123↓ 0xa00000 ours", "123↓ 0xa00000 ours", "123↑ 0xa00000 ours"},
                  {"Input：⌃H → ← · 已转换", "Input：⌃H → ← · 已转换"}},
        RemapCase{"a bare Fn press reaches the engine as key 63 and a bare Fn output is a flags change",
                  {rule(fn, escape), rule(escape, fn)},
                  [](KeyboardTapTest &t) {
                      // Fn has no down and up events of its own: the bit appearing counts as the
                      // press and the bit vanishing as the release, which become the down and up
                      // of Escape.
                      t.flags(KeyCode::Function, Flag::SecondaryFn);
                      t.flags(KeyCode::Function, 0);
                      t.press(KeyCode::Escape);
                  },
                  {"53↓ 0 ours", "53↑ 0 ours", "63⇅ 0x800000 ours", "63⇅ 0 ours"},
                  {"Input：fn → ⎋ · 已转换", "Input：⎋ → fn · 已转换"}},
        RemapCase{"a Shift change without an Fn change passes without reaching the engine",
                  {rule(fn, escape)},
                  [](KeyboardTapTest &t) { t.flags(KeyCode::Shift, Flag::Shift); },
                  {"56⇅ 0x20000"},
                  {}}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

// Without the marker this ⌃H would become an arrow. The tap has to let its own output through, or
// a rule whose output matches another rule would be converted again. It still reports the event as
// seen.
TEST_F(KeyboardTapTest, OwnEventsPassUntouchedEvenWhenARuleMatches) {
    tap->setRules({rule(controlH, left)}, true);
    auto event = SystemValues::Event::keyboard(KeyCode::H, true, Platform::EventMarker::Keyboard);
    event.flags |= control;
    desktop.events().post(SystemValues::TapPoint::HID, event);
    settle();
    EXPECT_THAT(delivered(), ElementsAre("4↓ 0x40000 ours"));
    EXPECT_THAT(outputs, ElementsAre("seen CGEvent 已进入事件流 · keyCode 4"));
}

TEST_F(KeyboardTapTest, TheArrowLayerAndATerminalPresetScopedToATerminalAct) {
    auto rules = LunketCore::DirectionLayer::rules();
    LunketCore::Configuration configuration;
    LunketCore::TerminalPresets::install(configuration);
    auto lineStart = configuration.rules.front(); // ⌘← sends ⌃A
    lineStart.enabled = true;
    lineStart.bundleID = "com.example.terminal";
    rules.push_back(lineStart);
    tap->setRules(rules, true);
    press(KeyCode::J, control);
    press(KeyCode::LeftArrow, command);
    // ⌃J becomes the down arrow through the layer, while ⌘← passes without our marker because its
    // rule belongs to the terminal and the input fixture is in front.
    EXPECT_THAT(delivered(),
                ElementsAre("125↓ 0xa00000 ours", "125↑ 0xa00000 ours", "123↓ 0x100000", "123↑ 0x100000"));
    desktop.workspace().setFrontmost(desktop.workspace().addApplication(
        PlatformFakes::FakeApplication::Setup::of(502, "com.example.terminal", "Terminal")));
    // The same key with the same rules, but now the terminal is in front, so ⌃A arrives: key code
    // 0 with the Control flag 0x40000.
    press(KeyCode::LeftArrow, command);
    EXPECT_THAT(delivered(), ElementsAre("0↓ 0x40000 ours", "0↑ 0x40000 ours"));
}

// ---- held keys ----

TEST_F(KeyboardTapTest, ATimedOutTapIsReenabledAndReleasesTheKeysItHeld) {
    tap->setRules({rule(controlH, left)}, true);
    // Pressed and not released, so the tap owes the front application an arrow release when it is
    // disabled.
    key(KeyCode::H, true, control);
    EXPECT_THAT(delivered(), ElementsAre("123↓ 0xa00000 ours"));
    desktop.events().disableTap(ownTap()->identifier());
    settle();
    EXPECT_TRUE(ownTap()->isEnabled());
    // The release is sent by the tap itself, as no key came in. Without it the application would
    // go on seeing the arrow as held down.
    EXPECT_THAT(delivered(), ElementsAre("123↑ 0xa00000 ours"));
    EXPECT_THAT(desktop.logging().messages("keyboard-tap").back(),
                "event=timeoutDisabled timeouts=1 rebuilds=0");
    // The lost release does not turn a later plain H into an arrow.
    press(KeyCode::H);
    EXPECT_THAT(delivered(), ElementsAre("4↓ 0", "4↑ 0"));
}

TEST_F(KeyboardTapTest, RecordingTakesEveryKeyAndReleasesHeldOutputs) {
    tap->setRules({rule(controlH, left)}, true);
    key(KeyCode::H, true, control);
    // Throws away the arrow's press, so that the last check sees just what recording caused.
    delivered();
    recording = true;
    desktop.workspace().setFrontmost(desktop.workspace().own());
    key(KeyCode::K, true, command);
    key(KeyCode::K, true, command, 1);
    key(KeyCode::K, false, command);
    // Press, repeat and release of K go in and one key code comes out: the recorder is handed the
    // first press alone.
    EXPECT_THAT(recorded, ElementsAre(KeyCode::K));
    // The held arrow is let go once recording takes over, and no event of K reaches an
    // application.
    EXPECT_THAT(delivered(), ElementsAre("123↑ 0xa00000 ours"));
}

TEST_F(KeyboardTapTest, TheTapNamesEachStateItEnters) {
    recording = true;
    desktop.workspace().setFrontmost(desktop.workspace().own());
    press(KeyCode::K, command);
    EXPECT_EQ(tap->state(), Tavrin::KeyboardTap::State::recording);
    // The tap is not told that recording ended; it asks again at the next key, so the log shows
    // this change with on=keyDown.
    recording = false;
    press(KeyCode::K, command);
    tap->stop();
    desktop.trust().setTrusted(false);
    tap->start();
    desktop.trust().setTrusted(true);
    // Fails one creation: the first start below ends in installFailed and the second one installs
    // the tap, with no stop needed in between.
    desktop.events().failTapCreation();
    tap->start();
    tap->start();
    // The first entry comes from the start in SetUp. Each later one begins in the state where the
    // one before it ended.
    EXPECT_THAT(desktop.logging().stateChanges(Tavrin::KeyboardTap::logCategory),
                ElementsAre("from=removed on=start to=installed", "from=installed on=keyDown to=recording",
                            "from=recording on=keyDown to=installed", "from=installed on=stop to=removed",
                            "from=removed on=start to=untrusted", "from=untrusted on=start to=installFailed",
                            "from=installFailed on=start to=installed"));
}

// ---- actions ----

TEST_F(KeyboardTapTest, AKeyBoundToAnActionRunsItOnTheFrontApplicationOnce) {
    // The target shortcut is left empty because the action, set on the next line, decides what
    // happens.
    auto bound = rule(Shortcut(KeyCode::M, control, "M"), Shortcut());
    bound.action = Domvel::Action::newTab;
    tap->setRules({bound}, true);
    // Both presses reach the tap before the first action had its turn on the main thread.
    for (int i = 0; i < 2; ++i) {
        auto down = SystemValues::Event::keyboard(KeyCode::M, true);
        down.flags |= control;
        // Injected without the fixture's key(), which would settle after the first press and let
        // its action finish before the second arrives.
        desktop.events().inject(down);
    }
    desktop.settle();
    key(KeyCode::M, false, control);
    // Two presses give a single ⌘T (key code 17, Command 0x100000), so the second one did not
    // start the action again while the first was waiting.
    EXPECT_THAT(delivered(), ElementsAre("17↓ 0x100000 ours", "17↑ 0x100000 ours"));
    EXPECT_THAT(mappings,
                ElementsAre(std::string(Domvel::Action(Domvel::Action::newTab).title()) + " · 已执行"));
}

// Stopping the tap (trust revoked, say) reaches an action that is still running: the tool it runs
// is ended, the action goes no further and reports nothing.
TEST_F(KeyboardTapTest, StopEndsARunningActionAndTheToolItRuns) {
    // Keeps the tool from finishing, so the action is sure to be in the middle of its run when the
    // tap stops.
    desktop.tools().hold("/usr/bin/defaults");
    auto bound = rule(Shortcut(KeyCode::M, control, "M"), Shortcut());
    bound.action = Domvel::Action::showDesktopFiles;
    tap->setRules({bound}, true);
    press(KeyCode::M, control);
    // The stop has to come after the tool has started; an earlier one would test an action that
    // never ran.
    ASSERT_TRUE(TestSupport::waitFor([&] { return desktop.tools().runs().size() == 1; }));
    tap->stop();
    ASSERT_TRUE(TestSupport::waitFor([&] { return desktop.tools().cancelledRuns() == 1; }));
    // Only to prove that nothing follows: the Finder's restart would come at once.
    TestSupport::waitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(desktop.tools().runs().size(), 1u);
    EXPECT_THAT(mappings, IsEmpty());
}

// ---- double press ----

class DoublePress : public KeyboardTapTest {
protected:
    void SetUp() override {
        KeyboardTapTest::SetUp();
        // Fn has a double rule alone, while ⌃H has both a double and a single rule. That decides
        // what a lone press becomes: a replayed Fn, or the single rule's ⌘←.
        tap->setRules({rule(fn, escape, std::nullopt, KeyboardTrigger::doublePress),
                       rule(controlH, left, std::nullopt, KeyboardTrigger::doublePress),
                       rule(controlH, commandLeft)},
                      true);
    }
    void fnPress() {
        flags(KeyCode::Function, Flag::SecondaryFn);
        flags(KeyCode::Function, 0);
    }
    // Runs the newest waiter on a thread of its own, as the real one does.
    void wakeOnItsThread(std::size_t index) {
        // Joining first means that whatever the wake-up queued is there when settle() runs it on
        // the test's thread.
        std::thread([wake = wakes.at(index).wake] { wake(); }).join();
        settle();
    }
};

TEST_F(DoublePress, ALonePressSendsTheSingleRuleOnceTheIntervalPassed) {
    key(KeyCode::H, true, control);
    key(KeyCode::H, false, control);
    // The press is held back, since it may still turn out to be the first half of a double press.
    EXPECT_THAT(delivered(), IsEmpty());
    ASSERT_EQ(wakes.size(), 1u);
    EXPECT_EQ(wakes[0].wait, std::chrono::milliseconds(500)); // the fake's double-click interval
    // The activity lasts as long as the decision is open. It has to be gone afterwards, or each
    // press would leave one behind.
    EXPECT_EQ(desktop.activities().active().size(), 1u);
    EXPECT_EQ(desktop.activities().active()[0].reason, "Tavrin double-press decision");
    // The clock must reach the deadline before the wake-up runs, as it would after a real wait of
    // 500 ms.
    desktop.clock().advance(0.5);
    wakeOnItsThread(0);
    EXPECT_THAT(delivered(), ElementsAre("123↓ 0xb00000 ours", "123↑ 0xb00000 ours"));
    EXPECT_THAT(desktop.activities().active(), IsEmpty());
    EXPECT_THAT(mappings, ElementsAre("Input：按一次 ⌃H → ⌘← · 已转换"));
    EXPECT_THAT(states, ElementsAre("已安排超时 · 500ms", "超时回调执行 · 执行单击规则"));
}

TEST_F(DoublePress, AQuickSecondPressSendsTheDoubleOutputAndTheWaiterDoesNothing) {
    key(KeyCode::H, true, control);
    key(KeyCode::H, false, control);
    // 0.2 s is within the 0.5 s interval, so the second press gives the double rule's plain arrow
    // (0xa00000), not the single rule's ⌘← (0xb00000).
    desktop.clock().advance(0.2);
    key(KeyCode::H, true, control);
    key(KeyCode::H, false, control);
    EXPECT_THAT(delivered(), ElementsAre("123↓ 0xa00000 ours", "123↑ 0xa00000 ours"));
    EXPECT_THAT(desktop.activities().active(), IsEmpty());
    desktop.clock().advance(0.5);
    // The first press's waiter still fires, now 0.7 s after it. The decision has been taken, so it
    // must not add the single output on top.
    wakeOnItsThread(0);
    EXPECT_THAT(delivered(), IsEmpty());
}

TEST_F(DoublePress, ALoneFnWithOnlyADoubleRuleIsReplayed) {
    fnPress();
    EXPECT_THAT(delivered(), IsEmpty());
    desktop.clock().advance(0.5);
    wakeOnItsThread(0);
    // With no single rule to apply, the swallowed Fn is sent again as its two flags changes, so a
    // lone Fn keeps its normal effect.
    EXPECT_THAT(delivered(), ElementsAre("63⇅ 0x800000 ours", "63⇅ 0 ours"));
    EXPECT_THAT(mappings, ElementsAre("按一次 fn · 已透传"));
    EXPECT_THAT(outputs, ElementsAre("request 单击超时 · 请求补发 Fn"));
}

TEST_F(DoublePress, ADoubleFnSendsTheDoubleOutputAndReportsTheInterval) {
    fnPress();
    // 0.125 s has an exact binary value, so the expected text can say 125ms without any rounding
    // in play.
    desktop.clock().advance(0.125);
    fnPress();
    EXPECT_THAT(delivered(), ElementsAre("53↓ 0 ours", "53↑ 0 ours"));
    EXPECT_THAT(outputs,
                ElementsAre("request 双击成立 · 请求发送 ⎋", "seen CGEvent 已进入事件流 · keyCode 53"));
    // One more line follows the second press's, so that press is read second from the end.
    EXPECT_EQ(states.at(states.size() - 2), "Fn 按下 · 立即输出 ⎋ · pending 无 · 间隔 125ms / 500ms");
}

TEST_F(DoublePress, TheCompanionKeyIsSwallowedRightAfterAnFnChangeOnly) {
    fnPress();
    key(179, true);
    desktop.clock().advance(0.3);
    key(179, true);
    // Key 179 came twice and arrived once: the one straight after the Fn change was swallowed, the
    // one 0.3 s later was let through.
    EXPECT_THAT(delivered(), ElementsAre("179↓ 0"));
}

TEST_F(DoublePress, ReapplyingRulesCancelsAPendingPressWithoutOutput) {
    key(KeyCode::H, true, control);
    // The new rules no longer hold the double press that the waiting ⌃H was matched against, so
    // the press is dropped rather than decided under either set.
    tap->setRules({rule(controlH, left)}, true);
    EXPECT_EQ(states.back(), "等待已取消 · 配置被重新应用");
    EXPECT_THAT(desktop.activities().active(), IsEmpty());
    desktop.clock().advance(0.5);
    // A waiter that was already started is not taken back; it runs late, finds its press gone and
    // sends nothing.
    wakeOnItsThread(0);
    EXPECT_THAT(delivered(), IsEmpty());
}

TEST_F(DoublePress, AnotherApplicationDropsAPendingPressOfAnApplicationRule) {
    tap->setRules({rule(controlH, left, frontBundle, KeyboardTrigger::doublePress)}, true);
    key(KeyCode::H, true, control);
    // The pending press belonged to a rule of the previous application. Sending its output now
    // would put it into a window the user did not type in.
    desktop.workspace().setFrontmost(
        desktop.workspace().addApplication(PlatformFakes::FakeApplication::Setup::of(503, "com.example.b")));
    settle();
    EXPECT_THAT(desktop.activities().active(), IsEmpty());
    desktop.clock().advance(0.5);
    wakeOnItsThread(0);
    EXPECT_THAT(delivered(), IsEmpty());
}

// A first press waiting for its second sent nothing, so a time-out of the tap meanwhile has no
// key to release.
TEST_F(DoublePress, ATimeoutWhileAFirstPressWaitsReleasesNothing) {
    key(KeyCode::H, true, control);
    desktop.events().disableTap(ownTap()->identifier());
    settle();
    EXPECT_TRUE(ownTap()->isEnabled());
    EXPECT_THAT(delivered(), IsEmpty());
}

TEST_F(DoublePress, SyncingTwiceForOnePressStartsOneWaiter) {
    key(KeyCode::H, true, control);
    // The key press has already started the waiter. A second one for the same press would also
    // begin a second activity, which the counts below rule out.
    tap->syncPendingTimer();
    EXPECT_EQ(wakes.size(), 1u);
    EXPECT_EQ(desktop.activities().begun(), 1);
}

// A system double-click interval below the floor: the decision still waits the floor, 0.3 s from
// the press, and a second press inside it is a double press.
class DoublePressUnderAShortSystemInterval : public DoublePress {
protected:
    void SetUp() override {
        // Set before the base SetUp creates the tap, so the short interval holds from its first
        // moment.
        desktop.settings().doubleClick = 0.2;
        DoublePress::SetUp();
    }
};

TEST_F(DoublePressUnderAShortSystemInterval,
       TheDeadlineIsTheFloorAfterThePressAndASecondPressWithinItCounts) {
    key(KeyCode::H, true, control);
    key(KeyCode::H, false, control);
    ASSERT_EQ(wakes.size(), 1u);
    EXPECT_EQ(wakes[0].wait, std::chrono::milliseconds(300));
    // 0.28 s is past the system's 0.2 s but still under the 0.3 s floor, so this pair counts as
    // double only if the floor is used for matching as well as for the wait.
    desktop.clock().advance(0.28);
    key(KeyCode::H, true, control);
    key(KeyCode::H, false, control);
    EXPECT_THAT(delivered(), ElementsAre("123↓ 0xa00000 ours", "123↑ 0xa00000 ours"));
}

// ---- health and priority ----

TEST_F(KeyboardTapTest, TheHealthCheckReenablesAndRebuilds) {
    ownTap()->enable(false);
    // Calling start() on a tap that is already running works as the health check: a disabled tap
    // is enabled again, and one that has become invalid is replaced by a new one.
    tap->start();
    EXPECT_TRUE(ownTap()->isEnabled());
    EXPECT_EQ(desktop.logging().messages("keyboard-tap").back(),
              "event=healthReenabled timeouts=0 rebuilds=0");
    desktop.events().invalidateTaps(desktop.workspace().own()->processIdentifier());
    tap->start();
    ASSERT_NE(ownTap(), nullptr);
    EXPECT_TRUE(ownTap()->isValid());
    EXPECT_EQ(statuses.back(), true);
    desktop.trust().setTrusted(false);
    tap->stop();
    tap->start();
    EXPECT_EQ(ownTap(), nullptr);
    EXPECT_EQ(statuses.back(), false);
}

TEST_F(KeyboardTapTest, AForeignKeyboardTapAheadCausesOneRebuild) {
    const auto keys = Tavrin::KeyboardTap::keyTransitionMask;
    desktop.events().addForeignTap(900, SystemValues::TapPoint::HID, SystemValues::TapPlacement::Head,
                                   SystemValues::TapOptions::ListenOnly, keys);
    // A listen-only tap cannot change or swallow keys, so being behind it costs nothing and no
    // rebuild follows. The second tap, with default options, can do both.
    settle();
    EXPECT_EQ(tap->diagnostics().rebuildCount(), 0);
    desktop.events().addForeignTap(901, SystemValues::TapPoint::HID, SystemValues::TapPlacement::Head,
                                   SystemValues::TapOptions::Default, keys);
    settle();
    EXPECT_EQ(tap->diagnostics().rebuildCount(), 1);
    EXPECT_EQ(desktop.events().taps().front(), ownTap());
}

TEST_F(KeyboardTapTest, ATapThatKeepsOvertakingUsIsFoughtThreeTimesAMinuteAtMost) {
    for (int i = 0; i < 6; ++i) {
        // Two seconds between rounds keeps clear of the one-a-second limit, so the limit of three
        // a minute is what stops the fourth round.
        desktop.clock().advance(2);
        desktop.events().addForeignTap(900 + i, SystemValues::TapPoint::HID, SystemValues::TapPlacement::Head,
                                       SystemValues::TapOptions::Default,
                                       Tavrin::KeyboardTap::keyTransitionMask);
        settle();
    }
    EXPECT_EQ(tap->diagnostics().rebuildCount(), 3);
    EXPECT_EQ(desktop.logging().messages("keyboard-tap").back(), "event=priorityRebuildSuspended rebuilds=3");
    // The rebuilds fell in rounds one to three, 2, 4 and 6 s after the start. This moves the time
    // to 72 s, when all three are more than a minute old and a rebuild is allowed again.
    desktop.clock().advance(60);
    desktop.events().addForeignTap(990, SystemValues::TapPoint::HID, SystemValues::TapPlacement::Head,
                                   SystemValues::TapOptions::Default, Tavrin::KeyboardTap::keyTransitionMask);
    settle();
    EXPECT_EQ(tap->diagnostics().rebuildCount(), 4);
}

TEST_F(KeyboardTapTest, StopReleasesEverythingAndReportsOff) {
    tap->setRules({rule(controlH, left, std::nullopt, KeyboardTrigger::doublePress)}, true);
    key(KeyCode::H, true, control);
    tap->stop();
    EXPECT_EQ(ownTap(), nullptr);
    EXPECT_THAT(desktop.activities().active(), IsEmpty());
    EXPECT_EQ(statuses.back(), false);
    // The engine must forget the waiting press as well. Otherwise a key after the next start could
    // be paired with a press from before the stop.
    EXPECT_FALSE(tap->inspectEngine([](const auto &engine) { return engine.pendingTime().has_value(); }));
}

} // namespace

} // namespace KeyboardTapTests
