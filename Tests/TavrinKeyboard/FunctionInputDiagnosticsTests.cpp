/*
 * Tests the counters that show how far an Fn key press gets: from the keyboard, through the event
 * tap and the rule lookup, to the output. The diagnostics listen to a fake HID system for real key
 * presses, while the other layers are reported by direct record calls. Nothing is counted until
 * resetAndStart() has succeeded, and after stop() the results stay but no longer change.
 */
#include "Platform/Fakes/FakeDesktop.h"
#include "Tavrin/Keyboard/FunctionInputDiagnostics.h"
#include "Tavrin/Keyboard/VirtualKeyboard.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using Tavrin::FunctionInputDiagnostics;

class FunctionInputDiagnosticsTest : public ::testing::Test {
protected:
    PlatformFakes::FakeDesktop desktop;
    // Given the virtual keyboard's product name so that the program's own Fn output can be told
    // from a real key.
    FunctionInputDiagnostics diagnostics{desktop.hid(), Tavrin::VirtualKeyboard::productName};

    const FunctionInputDiagnostics::Counts &counts() { return diagnostics.counts(); }
    // A value of the Fn element from a keyboard; the count lands in a task of its own.
    void press(std::optional<std::string> product, std::int64_t value = 1, std::uint32_t usage = 3) {
        desktop.hid()->send({0, 0xFF00, usage, value, std::move(product)});
        // Two steps are needed: settle delivers the value to the listener, and processEvents then
        // runs the task that counts it.
        desktop.settle();
        QCoreApplication::processEvents();
    }
    // One report for each kind of record. The route is an unmatched one, so it changes the route
    // text but not the count of routed presses.
    void recordEveryLayer() {
        diagnostics.recordCG(63, 12);
        diagnostics.recordRoute(false, std::nullopt);
        diagnostics.recordOutput(true, "单击超时 · 请求补发 Fn");
        diagnostics.recordOutput(false, "虚拟 HID Fn 已进入事件流");
        diagnostics.recordState("已安排超时 · 0.30 s");
    }
};

TEST_F(FunctionInputDiagnosticsTest, NothingCountsBeforeAStartAfterAStopOrAfterAFailedStart) {
    recordEveryLayer();
    press("Apple Internal Keyboard");
    EXPECT_EQ(counts().hidStatus, "尚未开始");
    EXPECT_EQ(counts().cgPresses + counts().outputRequests + counts().stateEvents + counts().hidPresses, 0);
    EXPECT_EQ(counts().lastCG, "—");

    // The code does not fit a signed 32-bit integer and turns negative in the cast. The message
    // prints the same bits as unsigned hex, which is also why -1 reads 0xFFFFFFFF below.
    desktop.hid()->failNextOpen(std::int32_t(0xE00002E2));
    diagnostics.resetAndStart();
    EXPECT_FALSE(diagnostics.active());
    EXPECT_EQ(counts().hidStatus, "IOHID 启动失败（0xE00002E2）");
    recordEveryLayer();
    EXPECT_EQ(counts().cgPresses, 0);
    diagnostics.stop();
    EXPECT_EQ(counts().hidStatus, "IOHID 启动失败（0xE00002E2）") << "no listener: the failure stays";
    EXPECT_EQ(FunctionInputDiagnostics::openFailure(-1), "IOHID 启动失败（0xFFFFFFFF）");
}

// Each layer counts and keeps its latest text as the input test page shows them.
TEST_F(FunctionInputDiagnosticsTest, EveryLayerCountsWithItsText) {
    diagnostics.resetAndStart();
    ASSERT_TRUE(diagnostics.active());
    EXPECT_EQ(counts().hidStatus, "正在监听真实键盘 Fn");
    EXPECT_EQ(desktop.hid()->liveManagers(), 1);
    press("Apple Internal Keyboard");
    press("Apple Internal Keyboard", 0);
    press(std::nullopt);
    press(std::string(Tavrin::VirtualKeyboard::productName));
    press("Apple Internal Keyboard", 1, 4);
    // Of the five values sent, the first press and the one without a product name count. Value 0,
    // the virtual keyboard's name and usage 4 are left out.
    EXPECT_EQ(counts().hidPresses, 2) << "releases, the own keyboard and other elements are not presses";
    EXPECT_EQ(counts().lastHID, "未知键盘 · page 0xFF00 / usage 0x03");

    recordEveryLayer();
    // The second route report and the first matched one, so the count is 1.
    diagnostics.recordRoute(true, "备忘录");
    EXPECT_EQ(counts().cgPresses, 1);
    EXPECT_EQ(counts().lastCG, "keyCode 63 · type 12");
    EXPECT_EQ(counts().routedPresses, 1) << "an unmatched press is not counted";
    EXPECT_EQ(counts().lastRoute, "备忘录 · 已命中规则");
    EXPECT_EQ(counts().outputRequests, 1);
    EXPECT_EQ(counts().outputObserved, 1);
    EXPECT_EQ(counts().lastOutput, "虚拟 HID Fn 已进入事件流");
    EXPECT_EQ(counts().stateEvents, 1);
    EXPECT_EQ(counts().lastState, "已安排超时 · 0.30 s");
    // The text follows the latest report even when no rule matched, and a missing application name
    // is shown as unknown.
    diagnostics.recordRoute(false, std::nullopt);
    EXPECT_EQ(counts().lastRoute, "未知应用 · 未命中规则");
}

TEST_F(FunctionInputDiagnosticsTest, RestartClearsAndKeepsListeningStopKeepsTheResults) {
    diagnostics.resetAndStart();
    recordEveryLayer();
    diagnostics.resetAndStart();
    EXPECT_EQ(counts().cgPresses, 0);
    EXPECT_EQ(counts().lastOutput, "—");
    EXPECT_EQ(desktop.hid()->liveManagers(), 1) << "the same listener goes on";
    recordEveryLayer();
    // Sent and settled but not yet counted, because the counting task is still waiting for
    // processEvents. stop() comes in between, so the task has to notice that the diagnostics have
    // ended.
    desktop.hid()->send({0, 0xFF00, 3, 1, "Apple Internal Keyboard"});
    desktop.settle();
    diagnostics.stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(counts().hidPresses, 0) << "a press that lands after stop is dropped";
    EXPECT_EQ(counts().hidStatus, "诊断已停止");
    EXPECT_EQ(counts().cgPresses, 1) << "the last results stay readable";
    EXPECT_EQ(desktop.hid()->liveManagers(), 0);
}

} // namespace
