/*
 * Checks what the runner posts by watching from a second process that holds an event tap.
 * startRecorder launches the fixture and the probe, installs the tap and brings the fixture to the
 * front. A test then runs an action, and seen() turns the recorded events into short lines to
 * compare. The fixture's pid and the recorder are shared state, so startRecorder has to come first
 * in each test. Where the tap alone cannot tell the outcome, the tests ask the desktop through
 * control().
 */
#include "ActionSession.h"

#include "Platform/OwnEventMarkers.h"
#include "SystemValues/EventConstants.h"

#include <gtest/gtest.h>

#include <sstream>

using Domvel::Action;
using Json = nlohmann::json;
using Strings = std::vector<std::string>;
namespace EventType = SystemValues::EventType;

namespace {

// One bit for each event type, as event taps expect. The value goes to the recorder as hexadecimal
// digits without a prefix.
constexpr std::uint64_t keysAndMedia =
    (1u << EventType::KeyDown) | (1u << EventType::KeyUp) | (1u << EventType::SystemDefined);

// The runner's keys and media keys as a recording tap of another process sees them.
class InputActions : public ActionSession {
protected:
    pid_t fixture = 0;
    // Null until startRecorder has run, and ask() uses it without a check.
    TestSupport::SessionProcess *recorder = nullptr;

    // The recorder taps the session at its head; `verdict` "swallow" keeps the keys from the
    // fixture (Command-Q would quit it), "record" passes them on to the desktop.
    void startRecorder(const std::string &verdict) {
        fixture = startFixture();
        recorder = &start(SIMDESK_PROBE, {"--bundle", "com.example.recorder"});
        // The probe's first line shows that it is up, and no command is sent before it.
        ASSERT_TRUE(recorder->readLine(std::chrono::seconds(10))) << recorder->standardError();
        std::ostringstream mask;
        mask << std::hex << keysAndMedia;
        ask("tap session head " + mask.str() + " " + verdict);
        // Starting the recorder may have changed which application is in front, and the runner
        // refuses to act on a target that is not.
        control({"activate", std::to_string(fixture)});
        ASSERT_TRUE(TestSupport::waitFor([&] { return frontPid() == fixture; }));
    }
    Json ask(const std::string &command) {
        return Json::parse(recorder->ask(command, std::chrono::seconds(5)));
    }
    // What the recorder saw since the last call, once `count` events arrived, in a few words.
    Strings seen(std::size_t count) {
        // Each "seen" hands over only new events, so they are collected across polls. If the wait
        // runs out, the shorter list is returned and the caller's comparison shows what did
        // arrive.
        Json all = Json::array();
        TestSupport::waitFor([&] {
            for (const auto &e : ask("seen"))
                all.push_back(e);
            return all.size() >= count;
        });
        Strings out;
        for (const auto &e : all) {
            std::ostringstream line;
            // Flags are printed in hexadecimal with a prefix, key codes in decimal. The stream has
            // to be switched back after the code, or the flags would come out in decimal.
            line << std::hex << std::showbase;
            if (e["type"] == EventType::SystemDefined)
                line << "media " << e["event"]["subtype"].get<int>() << " "
                     << e["event"]["data1"].get<std::int64_t>();
            else
                line << (e["type"] == EventType::KeyDown ? "down " : "up ") << std::dec
                     << e["code"].get<int>() << std::hex;
            line << " " << e["flags"].get<std::uint64_t>();
            // The marker sets the runner's own keyboard events apart, and a line without "ours"
            // fails the comparison with press().
            if (e["marker"].get<std::int64_t>() == Platform::EventMarker::Keyboard)
                line << " ours";
            out.push_back(line.str());
        }
        return out;
    }
};

// The two lines seen() gives for one keystroke: press(33, "0x100000") is "down 33 0x100000 ours",
// then the same with "up".
Strings press(int code, const std::string &flags) {
    return {"down " + std::to_string(code) + " " + flags + " ours",
            "up " + std::to_string(code) + " " + flags + " ours"};
}

TEST_F(InputActions, EveryKeyRowArrivesWithItsCodeFlagsAndMarker) {
    startRecorder("swallow");
    // The desktop row expects a bare "0", because the stream adds no prefix to zero.
    const std::vector<std::pair<Action, Strings>> rows{
        {Action::back, press(33, "0x100000")},
        {Action::forward, press(30, "0x100000")},
        {Action::newTab, press(17, "0x100000")},
        {Action::quitApp, press(12, "0x100000")},
        {Action::fullscreen, press(3, "0x140000")},
        {Action::emoji, press(49, "0x140000")},
        {Action::desktop, press(103, "0")},
        {Action::missionControl, press(126, "0xa40000")},
        {Action::appWindows, press(125, "0xa40000")},
        {Action::nextDesktop, press(124, "0xa40000")},
        {Action::previousDesktop, press(123, "0xa40000")},
    };
    for (const auto &[action, expected] : rows) {
        run(action, fixture);
        // Takes both events of the row off the recorder before the next action, so rows cannot
        // mix.
        EXPECT_EQ(seen(2), expected) << action.rawValue();
    }
    // The quitApp row was among them, so a living fixture shows that the tap really held the keys
    // back.
    EXPECT_TRUE(running(fixture));
}

// closeTab goes to the target's process only: no tap sees it, the target gets it.
TEST_F(InputActions, CloseTabReachesOnlyTheTarget) {
    startRecorder("swallow");
    // Switched on before the action, since the check relies on deliveries logged while it runs.
    control({"log", "deliveries", "on"});
    run(Action::closeTab, fixture);
    // Two deliveries are the key's down and up.
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return control({"deliveries", std::to_string(fixture)}).size() >= 2;
    }));
    const Json deliveries = control({"deliveries", std::to_string(fixture)});
    EXPECT_EQ(deliveries[0].value("keyCode", deliveries[0].value("code", -1)), 13) << deliveries.dump();
    // Checked after the deliveries have arrived, so an empty answer cannot just mean that the
    // event was still on its way.
    EXPECT_TRUE(ask("seen").empty());
}

// The six media keys pass the tap as system-defined events, down then up, and the desktop reacts.
TEST_F(InputActions, MediaKeysReachTheTapAndChangeTheSessionsState) {
    // "record" and not "swallow", because the desktop has to receive the keys to change its state.
    startRecorder("record");
    const Json before = control({"media"});
    // The list is chosen for its net effect: up, down, up leaves the volume one step higher, two
    // forward and one back leave the track one further, and mute and play are each pressed once so
    // that they flip.
    const std::vector<std::pair<Action, int>> keys{{Action::volumeUp, 0},   {Action::volumeDown, 1},
                                                   {Action::volumeUp, 0},   {Action::mute, 7},
                                                   {Action::playPause, 16}, {Action::nextTrack, 17},
                                                   {Action::nextTrack, 17}, {Action::previousTrack, 18}};
    for (const auto &[action, keyType] : keys) {
        run(action, fixture);
        std::ostringstream down, up;
        // The key type sits above the low 16 bits, with the down or up state below: for mute, type
        // 7, the data is 0x70a00 and then 0x70b00.
        down << std::hex << std::showbase << "media 0x8 " << (keyType << 16 | 0xA00) << " 0xa00 ours";
        up << std::hex << std::showbase << "media 0x8 " << (keyType << 16 | 0xB00) << " 0xb00 ours";
        EXPECT_EQ(seen(2), (Strings{down.str(), up.str()})) << action.rawValue();
    }
    // Eight keys with two events each make 16 new log entries. Waiting for all of them keeps the
    // state from being read halfway.
    ASSERT_TRUE(
        TestSupport::waitFor([&] { return control({"media"})["log"].size() == before["log"].size() + 16; }));
    const Json after = control({"media"});
    // 6.25 is one volume step, a sixteenth of 100.
    EXPECT_EQ(after["volume"], before["volume"].get<double>() + 6.25);
    EXPECT_NE(after["muted"], before["muted"]);
    EXPECT_NE(after["playing"], before["playing"]);
    EXPECT_EQ(after["track"], before["track"].get<int>() + 1);
}

// The gates: without trust, or with another application in front, nothing is sent.
TEST_F(InputActions, TheGatesSendNothing) {
    startRecorder("swallow");
    control({"trust", "revoke", "com.orvane.tavrin.fixture-tests"});
    // Both kinds of key are tried, as media keys must be stopped by missing trust too.
    EXPECT_EQ(failureOf(Action::back, fixture), "辅助功能授权已失效，请在系统设置中重新授权 Tavrin");
    EXPECT_EQ(failureOf(Action::volumeUp, fixture), "辅助功能授权已失效，请在系统设置中重新授权 Tavrin");
    // Trust has to be back before the next checks, or they would fail with the trust sentence and
    // say nothing about the front application.
    control({"trust", "grant", "com.orvane.tavrin.fixture-tests"});
    control({"activate", "com.apple.finder"});
    ASSERT_TRUE(TestSupport::waitFor([&] { return frontPid() != fixture; }));
    EXPECT_EQ(failureOf(Action::back, fixture), "目标应用已切换，手势已取消以免误操作其他应用");
    EXPECT_EQ(failureOf(Action::leftHalf, fixture), "目标应用已切换，手势已取消以免误操作其他应用");
    // Aimed at whichever application is in front now, so this one passes both gates.
    run(Action::back, frontPid());
    // Nothing was taken off the recorder before this, so a key leaked by one of the refused runs
    // would appear here ahead of the expected pair.
    EXPECT_EQ(seen(2), press(33, "0x100000")) << "only the run aimed at the front got through";
}

// The middle click goes to the pointer, without the marker.
TEST_F(InputActions, MiddleClickArrivesAtThePointerWithoutMarker) {
    startRecorder("swallow");
    control({"mouse", "move", "300", "200"});
    // The mask has bits 25 and 26 set, the types of the other-button down and up events, which the
    // keyboard mask leaves out.
    ask("tap session head 6000000 record");
    run(Action::middleClick, fixture);
    Json all = Json::array();
    // Collects as seen() does but keeps the raw events, since the location is needed and the short
    // lines drop it.
    TestSupport::waitFor([&] {
        for (const auto &e : ask("seen"))
            all.push_back(e);
        return all.size() >= 2;
    });
    // Stops the test unless there are exactly two events, because both are indexed below.
    ASSERT_EQ(all.size(), 2u);
    for (const auto &e : all) {
        EXPECT_EQ(e["event"]["location"], Json({300, 200}));
        EXPECT_NE(e["marker"].get<std::int64_t>(), Platform::EventMarker::Keyboard);
    }
    EXPECT_EQ(all[0]["type"], EventType::OtherMouseDown);
    EXPECT_EQ(all[1]["type"], EventType::OtherMouseUp);
}

} // namespace
