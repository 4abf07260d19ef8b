/*
 * Checks what an action posts to a fake desktop by turning each recorded post into a short string
 * and comparing lists of them. Apart from the one that calls `MediaActions` directly, the tests go
 * through `run`, then read the records with `posted`; `failureOf` wraps `run` and hands back the
 * sentence of a failure. A test with several runs either clears the records in between or expects
 * them to stay empty throughout.
 */
#include "RunnerFixture.h"

#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/OwnEventMarkers.h"
#include "Support/FinishTask.h"

#include <gtest/gtest.h>

#include <sstream>

using Domvel::Action;
using LunketCore::Shortcut;
using PlatformFakes::FakeApplication;
using PlatformFakes::FakeDesktop;
using PlatformFakes::FakeEventSystem;
using Tavrin::ActionRunner;
using Tavrin::TargetApplication;
using TestSupport::finish;
namespace EventType = SystemValues::EventType;
namespace EventField = SystemValues::EventField;

namespace {

// One posted event in a few words: where it went, what it is, its flags, and whether it carries the
// keyboard marker ("hid 33↓ 0x100000 ours").
std::string describe(const FakeEventSystem::Post &post) {
    const auto &e = post.event;
    std::ostringstream out;
    // showbase puts 0x before hexadecimal numbers but leaves zero as a plain "0", which is why the
    // `Action::desktop` row expects the flags "0".
    out << std::showbase;
    if (post.target == SimDesktop::PostTarget::Pid)
        out << "pid " << post.pid;
    else
        out << "hid";
    if (e.type == EventType::KeyDown || e.type == EventType::KeyUp)
        out << " " << e.integerField(EventField::KeyboardKeycode)
            << (e.type == EventType::KeyDown ? "↓" : "↑");
    else if (e.type == EventType::SystemDefined)
        out << " media " << e.subtype << " data1 " << std::hex << e.data1 << std::dec << " data2 " << e.data2;
    else
        out << " mouse " << e.type << " button " << e.integerField(EventField::MouseButtonNumber) << " at "
            << e.location.x << "," << e.location.y;
    // Both parts matter: an event without the field, or with another value in it, is described
    // without "ours", so a missing marker makes the string comparison fail.
    const bool ours = e.hasField(EventField::SourceUserData) &&
                      e.integerField(EventField::SourceUserData) == Platform::EventMarker::Keyboard;
    out << " " << std::hex << e.flags << (ours ? " ours" : "");
    return out.str();
}

// Formats a number the way `describe` prints data1, so that expected and actual strings can be
// compared as text.
std::string hex(std::int64_t value) {
    std::ostringstream out;
    out << std::showbase << std::hex << value;
    return out.str();
}

class ActionRunnerTest : public RunnerFixture {
protected:
    // Waits for the runner's task to finish, so the posts can be read right after it. A failure
    // comes out as `ActionRunner::Failure`, which `failureOf` relies on.
    void run(Action action, Shortcut shortcut = {}) {
        finish(
            runner.run(action, TargetApplication::of(*target), shortcut, std::nullopt, std::nullopt, false));
    }
    // The sentence the run failed with; empty when it did not fail.
    std::string failureOf(Action action) {
        // Catches only the runner's own failure; an exception of another type passes through and
        // fails the test.
        try {
            run(action);
        } catch (const ActionRunner::Failure &failure) {
            return failure.message();
        }
        return {};
    }
    std::vector<std::string> posted() {
        std::vector<std::string> out;
        for (const auto &post : desktop.events().posts())
            out.push_back(describe(post));
        return out;
    }
};

struct KeyCase {
    Action action;
    Shortcut shortcut;
    std::vector<std::string> expected;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of `KeyCase`.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const KeyCase &c, std::ostream *os) {
    *os << c.action.rawValue() << " " << c.shortcut.keyCode();
}

// `ActionRunnerTest` is already a gtest fixture, so only the parameter interface is added, which
// supplies `GetParam`.
class KeyPresses : public ActionRunnerTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyPresses, PostDownThenUpWithTheRowsKeyFlagsAndMarker) {
    run(GetParam().action, GetParam().shortcut);
    EXPECT_EQ(posted(), GetParam().expected);
}

// The two posts of one key press in order: `press("hid", 33, "0x100000")` gives "hid 33↓ 0x100000
// ours" and "hid 33↑ 0x100000 ours".
std::vector<std::string> press(const std::string &where, int code, const std::string &flags) {
    const std::string key = where + " " + std::to_string(code);
    return {key + "↓ " + flags + " ours", key + "↑ " + flags + " ours"};
}

// `closeTab` is the one row posted to a process instead of "hid". The shortcut with key 124 has no
// flags of its own yet expects 0xa00000, so the runner adds those bits for that key; the 0xa40000
// of the rows for keys 123 to 126 is the same value with 0x40000 on top. Key 36 gets nothing
// added.
INSTANTIATE_TEST_SUITE_P(
    ActionRunner, KeyPresses,
    ::testing::Values(KeyCase{Action::back, {}, press("hid", 33, "0x100000")},
                      KeyCase{Action::forward, {}, press("hid", 30, "0x100000")},
                      KeyCase{Action::newTab, {}, press("hid", 17, "0x100000")},
                      KeyCase{Action::closeTab, {}, press("pid 501", 13, "0x100000")},
                      KeyCase{Action::quitApp, {}, press("hid", 12, "0x100000")},
                      KeyCase{Action::fullscreen, {}, press("hid", 3, "0x140000")},
                      KeyCase{Action::emoji, {}, press("hid", 49, "0x140000")},
                      KeyCase{Action::desktop, {}, press("hid", 103, "0")},
                      KeyCase{Action::missionControl, {}, press("hid", 126, "0xa40000")},
                      KeyCase{Action::appWindows, {}, press("hid", 125, "0xa40000")},
                      KeyCase{Action::nextDesktop, {}, press("hid", 124, "0xa40000")},
                      KeyCase{Action::previousDesktop, {}, press("hid", 123, "0xa40000")},
                      KeyCase{Action::shortcut, Shortcut(124, 0, "→"), press("hid", 124, "0xa00000")},
                      KeyCase{Action::shortcut, Shortcut(36, 0x100000, "↩"), press("hid", 36, "0x100000")},
                      // A stored shortcut keeps stray bits; they are sent as stored.
                      KeyCase{Action::shortcut, Shortcut::stored(0, 0x120000, "A"),
                              press("hid", 0, "0x120000")}));

TEST_F(ActionRunnerTest, CloseTabReachesOnlyTheTargetEvenWithAnotherTapListening) {
    auto foreign = desktop.events().addForeignTap(
        900, SystemValues::TapPoint::Session, SystemValues::TapPlacement::Head,
        SystemValues::TapOptions::ListenOnly,
        SystemValues::eventMaskBit(EventType::KeyDown) | SystemValues::eventMaskBit(EventType::KeyUp));
    run(Action::closeTab);
    // Lets the fake desktop finish delivering first; otherwise an empty `seen()` could just mean
    // that nothing had arrived yet.
    desktop.settle();

    EXPECT_TRUE(foreign->seen().empty());
    // Asserted before the loop, which would pass without checking anything if there were no
    // deliveries. The two are the down and the up.
    ASSERT_EQ(desktop.events().deliveries().size(), 2u);
    for (const auto &delivery : desktop.events().deliveries())
        EXPECT_EQ(delivery.pid, targetPid);
}

TEST_F(ActionRunnerTest, MiddleClickClicksAtThePointerWithoutMarkerOrModifiers) {
    desktop.displays().setPointer({300, 200});
    // Command is set as held so that a leak into the click would show: the expected flags are
    // 0x100 alone, and neither string ends in "ours".
    desktop.events().setFlagsState(SystemValues::SourceState::CombinedSession,
                                   SystemValues::EventFlag::Command);
    run(Action::middleClick);
    EXPECT_EQ(posted(), (std::vector<std::string>{"hid mouse 25 button 2 at 300,200 0x100",
                                                  "hid mouse 26 button 2 at 300,200 0x100"}));
}

TEST_F(ActionRunnerTest, MediaKeysPostSystemDefinedDownThenUpWithTheirKeyType) {
    const std::vector<std::pair<Action, int>> keyTypes{{Action::volumeUp, 0},   {Action::volumeDown, 1},
                                                       {Action::mute, 7},       {Action::playPause, 16},
                                                       {Action::nextTrack, 17}, {Action::previousTrack, 18}};
    for (const auto &[action, keyType] : keyTypes) {
        // Without this the posts of the previous action would stand in front of the two expected
        // here.
        desktop.events().clearRecords();
        run(action);
        // The key type sits above the low 16 bits, with 0xA00 for down and 0xB00 for up:
        // playPause, type 16, gives 0x100a00 and then 0x100b00, while volumeUp, type 0, gives just
        // 0xa00 and 0xb00.
        EXPECT_EQ(posted(), (std::vector<std::string>{
                                "hid media 8 data1 " + hex(keyType << 16 | 0xA00) + " data2 -1 0xa00 ours",
                                "hid media 8 data1 " + hex(keyType << 16 | 0xB00) + " data2 -1 0xb00 ours"}))
            << action.rawValue();
    }
}

TEST_F(ActionRunnerTest, MediaActionsRefuseOtherActions) {
    // Called directly because the runner turns `Action::back` into a key press, as the table above
    // shows, and so would not reach this refusal.
    Tavrin::MediaActions media(desktop.events(), desktop.clock());
    try {
        media.run(Action::back);
        FAIL() << "back is no media key";
    } catch (const ActionRunner::Failure &failure) {
        EXPECT_EQ(failure.message(), "不是媒体动作");
    }
    EXPECT_TRUE(posted().empty());
}

TEST_F(ActionRunnerTest, WithoutTrustEveryActionFailsAndPostsNothing) {
    desktop.trust().setTrusted(false);
    // The same sentence is expected for every action, so the trust check has to win over whatever
    // an action would do or complain about itself.
    for (const Action action : Action::allCases())
        EXPECT_EQ(failureOf(action), "辅助功能授权已失效，请在系统设置中重新授权 Tavrin")
            << action.rawValue();
    EXPECT_TRUE(posted().empty());
}

TEST_F(ActionRunnerTest, WhenTheTargetIsNoLongerInFrontEveryActionFailsAndPostsNothing) {
    auto other = desktop.workspace().addApplication(FakeApplication::Setup::of(777, "com.example.other"));
    // The null pointer stands for no application in front at all, which must be refused just like
    // a different one.
    for (const auto &front : {other, std::shared_ptr<FakeApplication>()}) {
        desktop.workspace().setFrontmost(front);
        for (const Action action : Action::allCases())
            EXPECT_EQ(failureOf(action), "目标应用已切换，手势已取消以免误操作其他应用") << action.rawValue();
    }
    EXPECT_TRUE(posted().empty());
}

TEST_F(ActionRunnerTest, AnEventThatCannotBeMadeFailsTheRunWithNothingHalfSent) {
    using Creation = FakeEventSystem::Creation;
    const std::vector<std::tuple<Creation, Action, std::string>> cases{
        {Creation::source, Action::back, "无法创建快捷键事件"},
        {Creation::keyboard, Action::missionControl, "无法创建快捷键事件"},
        {Creation::empty, Action::middleClick, "无法创建鼠标事件"},
        {Creation::mouse, Action::middleClick, "无法创建鼠标事件"},
        {Creation::media, Action::volumeUp, "无法创建媒体按键事件"},
    };
    // The records are not cleared between rows, so the final check covers all five: a down event
    // sent before its run failed would still be there.
    for (const auto &[creation, action, sentence] : cases) {
        desktop.events().failCreation(creation);
        EXPECT_EQ(failureOf(action), sentence) << action.rawValue();
    }
    EXPECT_TRUE(posted().empty());
}

} // namespace
