/*
 * Launches fixture programs on the simdesktop platform and compares what they report with what the
 * desktop and other processes see. A test typically sends a program JSON commands with ask, acts
 * on the session through control, key or an accessibility element, then reads the result from
 * either end. The two routes are separate, so sync comes between a program's command and a look
 * from outside, while effects that travel towards the program are polled with waitForState. A
 * clear before the action under test keeps earlier events out of the log being judged. Frames
 * given to programs are Qt's content rectangles; the window list and AX attributes describe the
 * whole window, title bar included.
 */
#include "QtPluginSession.h"

#include "SimDesktop/Protocol/WindowMessages.h"

#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <Qt>

#include <algorithm>
#include <csignal>
#include <optional>

using TestSupport::waitFor;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using Platform::AXError;
using Platform::AXValue;

namespace {

// Converts between the two frames: content at y 120 and 300 high is a whole window at y 120 -
// titleBar and 300 + titleBar high. Left edge and width are the same in both.
constexpr double titleBar = SimDesktop::WindowWire::TitleBarHeight;

TEST_F(QtPlugin, WindowsAreRegisteredWithLevelsFramesAndOwner) {
    auto &p = launch();
    const auto main = ask(p, {{"cmd", "window"}, {"title", "Main"}, {"frame", frame(100, 120, 400, 300)}});
    const auto panel =
        ask(p, {{"cmd", "panel"}, {"frame", frame(600, 200, 200, 100)}, {"traits", {{"level", 101}}}});
    // The list below is asked for through the observer, not the program, so both windows have to
    // be at the desktop first.
    ask(p, {{"cmd", "sync"}});
    // Another process's window-list query: front to back, layers, exact bounds, the owner.
    auto listed = [&] {
        std::vector<Platform::WindowInfo> mine;
        const auto all = observer().windowList()->onScreenWindows(true).value();
        // Filtering keeps the order of the full list, so an index in the result still tells which
        // of the program's windows is in front.
        for (const auto &w : all)
            if (w.ownerPid == p.pid())
                mine.push_back(w);
        return mine;
    };
    auto mine = listed();
    // An ASSERT, because the lines below index both entries and must not run on a shorter list.
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].number, panel["winId"]); // the panel's level first
    EXPECT_EQ(mine[0].layer, 101);
    EXPECT_EQ(mine[1].number, main["winId"]);
    EXPECT_EQ(mine[1].layer, 0);
    // The whole window, CG coordinates: Qt's geometry is the content, below the title bar.
    EXPECT_EQ(mine[1].bounds, (SystemValues::TopLeftRect{100, 120 - titleBar, 400, 300 + titleBar}));
    EXPECT_EQ(mine[1].name, "Main");
    EXPECT_EQ(windowRecord(panel["winId"])["canBecomeKey"], false);

    ask(p, {{"cmd", "hide"}, {"id", panel["id"]}});
    ask(p, {{"cmd", "sync"}});
    // The earlier list is a snapshot; it has to be fetched again to show that the hidden panel has
    // left and the main window has stayed.
    mine = listed();
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].number, main["winId"]);
}

// A title bar customised through the flags keeps only the controls they name.
TEST_F(QtPlugin, WindowControlsFollowTheTitleBarFlags) {
    auto &p = launch();
    // The expected styles add up: a title alone is 1, a close button adds 2 (3), the minimise and
    // maximise pair adds 12 (13), and a plain window has them all, 1 + 2 + 12 = 15. Without a
    // title bar the style is 0, whether customised away or frameless.
    const struct {
        Qt::WindowFlags flags;
        int style;
    } cases[] = {
        {Qt::Window, 15},
        {Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint, 1},
        {Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint, 3},
        {Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint, 13},
        {Qt::Window | Qt::CustomizeWindowHint, 0},
        {Qt::Window | Qt::FramelessWindowHint, 0},
    };
    for (const auto &c : cases) {
        // Windows of earlier cases stay open in the same program, so each record is looked up by
        // the winId returned here.
        const auto window =
            ask(p, {{"cmd", "window"}, {"flags", int(c.flags)}, {"frame", frame(100, 120, 400, 300)}});
        ask(p, {{"cmd", "sync"}});
        EXPECT_EQ(windowRecord(window["winId"])["style"], c.style) << std::hex << int(c.flags);
    }
}

TEST_F(QtPlugin, GeometryTravelsBothWaysInOrder) {
    auto &p = launch();
    const auto w = ask(p, {{"cmd", "window"}, {"frame", frame(100, 120, 400, 300)}});
    ask(p, {{"cmd", "sync"}});
    // Drops what creating the window logged; the comparison below expects exactly three geometry
    // changes and would fail on a fourth.
    ask(p, {{"cmd", "clear"}});
    auto element = elementOf(p.pid(), w["winId"]);
    ASSERT_TRUE(element);
    // Another process writes size, position, size of the whole window: Qt gets the three frames
    // of its content in that order.
    ASSERT_EQ(element->setAttribute("AXSize", Platform::Size{500, 350 + titleBar}), AXError::success);
    // The position is that of the whole window's top left corner, so writing y 220 - titleBar puts
    // the content at y 220.
    ASSERT_EQ(element->setAttribute("AXPosition", SystemValues::Point{200, 220 - titleBar}),
              AXError::success);
    ASSERT_EQ(element->setAttribute("AXSize", Platform::Size{450, 320 + titleBar}), AXError::success);
    // Waits for the last of the three frames. As changes arrive in order, the two before it are in
    // the log by then.
    ASSERT_TRUE(waitForState(
        p, [](const Json &s) { return s["windows"][0]["geometry"] == frame(200, 220, 450, 320); }));
    const Json after = state(p);
    // Each write changes one thing: the first frame keeps the origin 100, 120, the second keeps
    // the size 500 by 350, the third keeps the new origin. Merged, lost or swapped changes would
    // give another list.
    EXPECT_EQ(geometryChanges(after), (std::vector<Json>{frame(100, 120, 500, 350), frame(200, 220, 500, 350),
                                                         frame(200, 220, 450, 320)}))
        << after.dump();

    // Below the window's minimum the write is clamped, and Qt is told the size it got.
    ask(p, {{"cmd", "setMinimumSize"}, {"id", w["id"]}, {"size", {300, 200}}});
    // The minimum has to be known to the desktop before the next write, which reaches it by
    // another route and could otherwise be applied unclamped.
    ask(p, {{"cmd", "sync"}});
    // A clamped write still returns success, so a caller learns the real size only by reading it
    // back. The minimum applies to the content: 100 by 100 becomes 300 by 200 of content, which
    // reads as 300 by 200 + titleBar.
    ASSERT_EQ(element->setAttribute("AXSize", Platform::Size{100, 100}), AXError::success);
    ASSERT_TRUE(waitForState(p, [](const Json &s) {
        return s["windows"][0]["geometry"] == frame(200, 220, 300, 200);
    })) << state(p).dump();
    AXValue size;
    ASSERT_EQ(element->copyAttribute("AXSize", size), AXError::success);
    EXPECT_EQ(std::get<Platform::Size>(size), (Platform::Size{300, 200 + titleBar}));

    // The program moves its window: what another process reads follows.
    ask(p, {{"cmd", "setGeometry"}, {"id", w["id"]}, {"frame", frame(300, 330, 410, 310)}});
    ask(p, {{"cmd", "sync"}});
    AXValue position;
    ASSERT_EQ(element->copyAttribute("AXPosition", position), AXError::success);
    EXPECT_EQ(std::get<SystemValues::Point>(position).x, 300);
    EXPECT_EQ(std::get<SystemValues::Point>(position).y, 330 - titleBar);
    // The desktop's own record holds the content frame, so y is 330 here while AXPosition gives
    // 330 - titleBar for the same window.
    EXPECT_EQ(windowRecord(w["winId"])["frame"], frame(300, 330, 410, 310));
}

TEST_F(QtPlugin, MinimiseBothWays) {
    auto &p = launch();
    const auto w = ask(p, {{"cmd", "window"}, {"frame", frame(100, 120, 400, 300)}});
    ask(p, {{"cmd", "sync"}});
    auto element = elementOf(p.pid(), w["winId"]);
    ASSERT_TRUE(element);
    ASSERT_EQ(element->setAttribute("AXMinimized", true), AXError::success);
    ASSERT_TRUE(waitForState(p, [](const Json &s) { return s["windows"][0]["minimised"] == true; }));
    // Fetches a new list on every call, so the same check serves before and after the window is
    // restored.
    auto inList = [&] {
        const auto list = observer().windowList()->onScreenWindows(true).value();
        return std::any_of(list.begin(), list.end(), [&](const auto &e) { return e.number == w["winId"]; });
    };
    EXPECT_FALSE(inList());

    ask(p, {{"cmd", "showNormal"}, {"id", w["id"]}});
    // The restore starts in the program this time, so it must have reached the desktop before the
    // attribute and the list are read from outside.
    ask(p, {{"cmd", "sync"}});
    AXValue minimised;
    ASSERT_EQ(element->copyAttribute("AXMinimized", minimised), AXError::success);
    EXPECT_EQ(std::get<bool>(minimised), false);
    EXPECT_TRUE(inList());
}

TEST_F(QtPlugin, ScreensAreTheSessionsDisplays) {
    auto &p = launch();
    ask(p, {{"cmd", "window"}, {"frame", frame(100, 120, 400, 300)}});
    Json screens = state(p)["screens"];
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0]["geometry"], frame(0, 0, 1440, 900));
    EXPECT_EQ(screens[0]["available"][1], 25); // below the menu bar
    EXPECT_EQ(state(p)["fontPixelSize"], 13);

    // The new display starts at x 1440, where the first one ends. Scale 2 shows up only as the
    // device pixel ratio: the geometry stays 1920 by 1080 and is not doubled.
    control({"display", "add", "1440", "0", "1920", "1080", "--scale", "2"});
    // The change comes from the desktop's side, so the program is polled until it has heard of the
    // second screen.
    ASSERT_TRUE(waitForState(p, [](const Json &s) { return s["screens"].size() == 2; }));
    screens = state(p)["screens"];
    EXPECT_EQ(screens[0]["primary"], true);
    EXPECT_EQ(screens[1]["geometry"], frame(1440, 0, 1920, 1080));
    EXPECT_EQ(screens[1]["dpr"], 2.0);
}

TEST_F(QtPlugin, CommandWFiresTheCtrlWActionWithRawCodeAndNoText) {
    auto &p = launch();
    const auto w = ask(p, {{"cmd", "window"}, {"frame", frame(100, 120, 400, 300)}});
    // Keys are sent to the session and not to a program, so the window must have the focus before
    // any are typed.
    ASSERT_TRUE(waitForState(p, [&](const Json &s) { return s["focusWindow"] == w["winId"]; }));
    ask(p, {{"cmd", "clear"}});
    key({"down", "55"});
    key({"press", "13"});
    key({"up", "55"});
    ASSERT_TRUE(waitForState(p, [](const Json &s) {
        return std::any_of(s["log"].begin(), s["log"].end(),
                           [](const Json &e) { return e.contains("action"); });
    }));
    // Without this flag the test would pass when no log entry carries the key, since the checks in
    // the loop would never run.
    bool sawKey = false;
    const Json afterShortcut = state(p);
    for (const auto &e : afterShortcut["log"])
        if (e.value("native", 0) == 13) {
            sawKey = true;
            EXPECT_EQ(e["nativeModifiers"], 0x100000);
            EXPECT_EQ(e["text"], "");
        }
    EXPECT_TRUE(sawKey) << "the shortcut override carried the raw key";

    // With a local monitor for key-down and flags-changed the same key reaches only the monitor.
    ask(p, {{"cmd", "monitor"}, {"mask", 0x1400}});
    // Removes the action logged in the first round, which the none_of below would otherwise find.
    ask(p, {{"cmd", "clear"}});
    key({"down", "55"});
    key({"press", "13"});
    key({"up", "55"});
    // Three events match the mask: Command down, the W key down, Command up. The release of W does
    // not, so index 1 is the W key. Waiting for the last also gives a wrongly fired action time to
    // appear.
    ASSERT_TRUE(waitForState(p, [](const Json &s) { return s["monitored"].size() >= 3; }));
    const Json s = state(p);
    EXPECT_TRUE(
        std::none_of(s["log"].begin(), s["log"].end(), [](const Json &e) { return e.contains("action"); }));
    EXPECT_EQ(s["monitored"][1]["keyCode"], 13);
}

TEST_F(QtPlugin, TextEditingWithTheOriginalPlatformsKeys) {
    auto &p = launch();
    const auto w = ask(p, {{"cmd", "window"}, {"frame", frame(100, 120, 400, 300)}});
    ASSERT_TRUE(waitForState(p, [&](const Json &s) { return s["focusWindow"] == w["winId"]; }));
    ask(p, {{"cmd", "edit"}, {"id", w["id"]}, {"text", "abcde"}, {"cursor", 5}});
    key({"press", "123"}); // Left Arrow, with the arrow extras 0xA00000
    ASSERT_TRUE(waitForState(p, [](const Json &s) { return s["windows"][0]["cursor"] == 4; }));
    key({"down", "56"});
    key({"press", "124"}); // Shift-Right selects one
    key({"up", "56"});
    // The selection has to be seen before the next key, because a plain Right Arrow drops it
    // again.
    ASSERT_TRUE(waitForState(p, [](const Json &s) { return s["windows"][0]["selected"] == 1; }));
    // Puts the cursor back after the "e" with nothing selected, so Control-H has to delete the
    // character before the cursor: "abcde" becomes "abcd".
    key({"press", "124"});
    key({"down", "59"});
    key({"press", "4"}); // Control-H deletes backwards
    key({"up", "59"});
    ASSERT_TRUE(waitForState(p, [](const Json &s) { return s["windows"][0]["text"] == "abcd"; }))
        << state(p).dump();
    key({"press", "57"}); // Caps Lock on
    // No Shift is held, so the capital in "abcdA" comes from Caps Lock staying on after its single
    // press.
    key({"press", "0"});
    ASSERT_TRUE(waitForState(p, [](const Json &s) { return s["windows"][0]["text"] == "abcdA"; }));
}

TEST_F(QtPlugin, ActivationFollowsTheServerAndPanelsNeverTakeKey) {
    auto &a = launch();
    const auto aMain = ask(a, {{"cmd", "window"}, {"frame", frame(100, 120, 400, 300)}});
    auto &b = launch();
    const auto bMain = ask(b, {{"cmd", "window"}, {"frame", frame(700, 120, 400, 300)}});
    // B must have finished coming forward first; otherwise its late activation could undo the
    // switch to A below.
    ASSERT_TRUE(waitForState(b, [&](const Json &s) { return s["focusWindow"] == bMain["winId"]; }));

    control({"activate", std::to_string(a.pid())});
    ASSERT_TRUE(waitForState(
        a, [&](const Json &s) { return s["focusWindow"] == aMain["winId"] && s["appActive"] == true; }));
    // Losing activation is checked separately from A gaining it: B has to be told that it has no
    // focus window, shown as 0, and is no longer active.
    ASSERT_TRUE(
        waitForState(b, [](const Json &s) { return s["focusWindow"] == 0 && s["appActive"] == false; }));
    const Json bState = state(b);
    EXPECT_TRUE(std::any_of(bState["log"].begin(), bState["log"].end(),
                            [](const Json &e) { return e.value("focusOut", "") == "activeWindow"; }));

    // A panel that takes no focus changes neither the front application nor the key window.
    ask(a, {{"cmd", "panel"}, {"frame", frame(300, 500, 200, 100)}, {"traits", {{"level", 101}}}});
    // The checks below expect nothing to change, so there is no new state to wait for. Without
    // sync they could pass before the panel had been dealt with.
    ask(a, {{"cmd", "sync"}});
    EXPECT_EQ(control({"front"})["pid"], a.pid());
    EXPECT_EQ(state(a)["focusWindow"], aMain["winId"]);

    // A left click on B's window brings B forward with that window key.
    control({"mouse", "move", "800", "300"});
    // The click lands where the pointer was just moved: 800, 300 is within B's 700 to 1100 by 120
    // to 420 and clear of A, which ends at x 500.
    control({"mouse", "click", "left"});
    ASSERT_TRUE(waitForState(
        b, [&](const Json &s) { return s["focusWindow"] == bMain["winId"] && s["appActive"] == true; }));
    EXPECT_EQ(control({"front"})["pid"], b.pid());
}

TEST_F(QtPlugin, RightDragKeepsItsButtonAndFollowsThePointerOutside) {
    auto &p = launch();
    ask(p, {{"cmd", "window"}, {"frame", frame(100, 120, 400, 300)}});
    ask(p, {{"cmd", "sync"}});
    control({"mouse", "move", "200", "200"});
    ask(p, {{"cmd", "sync"}});
    ask(p, {{"cmd", "clear"}});
    control({"mouse", "down", "right"});
    control({"mouse", "move", "300", "250"});
    control({"mouse", "move", "700", "600"}); // outside the window: the drag stays with it
    control({"mouse", "up", "right"});
    // The release is the last event sent, so once it is logged the whole drag can be read.
    ASSERT_TRUE(waitForState(p, [](const Json &s) {
        return std::any_of(s["log"].begin(), s["log"].end(),
                           [](const Json &e) { return e.value("mouse", "") == "release"; });
    }));
    const Json log = state(p)["log"];
    std::vector<Json> mouse;
    // From the press on: a late move from before it may lead the log.
    for (const auto &e : log)
        if (e.contains("mouse") && (!mouse.empty() || e["mouse"] == "press"))
            mouse.push_back(e);
    // Press, two moves and release make four; the fixed indexes below rely on it.
    ASSERT_GE(mouse.size(), 4u) << log.dump();
    EXPECT_EQ(mouse.front()["mouse"], "press");
    EXPECT_EQ(mouse.front()["button"], int(Qt::RightButton));
    EXPECT_EQ(mouse[1]["mouse"], "move");
    EXPECT_EQ(mouse[1]["buttons"], int(Qt::RightButton));
    // The window spans 100 to 500 by 120 to 420, so this move is well outside and arrives only
    // because the button is still held.
    EXPECT_EQ(mouse[2]["global"], Json({700.0, 600.0}));
    EXPECT_EQ(mouse.back()["mouse"], "release");
    EXPECT_EQ(mouse.back()["buttons"], 0);
}

TEST_F(QtPlugin, WheelStepsCarryQtDeltasAndTheRawFields) {
    auto &p = launch();
    ask(p, {{"cmd", "window"}, {"frame", frame(100, 120, 400, 300)}});
    ask(p, {{"cmd", "sync"}});
    control({"mouse", "move", "300", "140"});
    ask(p, {{"cmd", "clear"}});
    control({"scroll", "lines", "3"});
    control({"scroll", "pixels", "30"});
    control({"scroll", "pixels", "1"});
    // All three steps must be in before the log is read, as entries 0 to 2 are indexed without a
    // further check.
    ASSERT_TRUE(waitForState(p, [](const Json &s) {
        return std::count_if(s["log"].begin(), s["log"].end(),
                             [](const Json &e) { return e.contains("wheel"); }) >= 3;
    }));
    std::vector<Json> wheels;
    const Json log = state(p)["log"];
    for (const auto &e : log)
        if (e.contains("wheel"))
            wheels.push_back(e);
    // Qt counts 120 for one wheel notch, so three lines give 360. A line step has no pixel delta;
    // a step of 30 pixels carries both, the 30 and an angle of 360.
    EXPECT_EQ(wheels[0]["wheel"], Json({0, 360}));
    EXPECT_EQ(wheels[0]["pixel"], Json({0, 0}));
    EXPECT_EQ(wheels[0]["rawLines"], 3);
    EXPECT_EQ(wheels[1]["pixel"], Json({0, 30}));
    EXPECT_EQ(wheels[1]["wheel"], Json({0, 360}));
    EXPECT_EQ(wheels[1]["rawPoints"], 30);
    EXPECT_EQ(wheels[2]["pixel"], Json({0, 1})); // a one-point step still moves
}

// SIGKILL leaves the server no chance to say goodbye, so the program has only the broken
// connection to go by. It must then exit by itself with status 1; WIFEXITED rules out death by a
// signal.
TEST_F(QtPlugin, ALostConnectionEndsTheProgramWithOneLine) {
    auto &p = launch();
    ask(p, {{"cmd", "window"}, {"frame", frame(100, 120, 400, 300)}});
    ::kill(server().pid(), SIGKILL);
    const auto status = p.wait(TestSupport::programTimeout);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    const std::string err = p.standardError();
    EXPECT_NE(err.find("simdesktop: the connection to the simulated desktop was lost"), std::string::npos)
        << err;
}

TEST_F(QtPlugin, ViewerScreenshotCompositesTheArrangement) {
    auto &p = launch();
    ask(p, {{"cmd", "window"}, {"frame", frame(100, 120, 400, 300)}, {"color", "#c03020"}});
    ask(p, {{"cmd", "sync"}});
    const auto shot = root() / "shot.png";
    const auto file = [&] { return QImage(QString::fromStdString(shot.string())); };
    // The window's pixels reach the desktop after its frame: shoot again until they are in.
    std::optional<std::string> viewerFailure;
    QImage shotImage;
    // Polling ends on the expected colour, but also on a failed viewer or an image of the wrong
    // size, which trying again would not mend. The result of waitFor is therefore not used: the
    // assertions after it tell these cases and a timeout apart.
    waitFor(
        [&] {
            // The viewer exits after one screenshot, so each attempt starts a new one that
            // overwrites the same file.
            TestSupport::SessionProcess viewer(SIMDESK_VIEWER, {"--screenshot", shot.string()},
                                               sessionEnvironment());
            const auto status = viewer.wait(TestSupport::programTimeout);
            if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
                viewerFailure = viewer.standardError();
                return true;
            }
            shotImage = file();
            // The point 110, 130 is 10 in and 10 down from the content's corner at 100, 120. At
            // this size one image pixel is one desktop point, so frame coordinates can be used
            // directly.
            return shotImage.size() != QSize(1440, 900) ||
                   shotImage.pixelColor(110, 130) == QColor("#c03020");
        },
        TestSupport::programTimeout, 20ms);
    ASSERT_FALSE(viewerFailure) << *viewerFailure;
    ASSERT_EQ(shotImage.size(), QSize(1440, 900));
    EXPECT_EQ(shotImage.pixelColor(110, 130), QColor("#c03020")) << "the window's pixels at its frame";
    const QImage image = file();
    EXPECT_GT(image.pixelColor(700, 5).lightness(), 200);     // the light menu-bar strip
    EXPECT_NE(image.pixelColor(700, 600), QColor("#c03020")); // the desktop outside the window

    // The control tool's command runs the same path.
    const auto toolShot = root() / "tool.png";
    // Scale 2 doubles each side of the 1440 by 900 desktop, hence 2880 by 1800 below.
    TestSupport::SessionProcess tool(SIMDESK_TOOL, {"screenshot", toolShot.string(), "--scale", "2"},
                                     sessionEnvironment());
    const auto toolStatus = tool.wait(TestSupport::programTimeout);
    ASSERT_TRUE(toolStatus && WIFEXITED(*toolStatus) && WEXITSTATUS(*toolStatus) == 0)
        << tool.standardError();
    EXPECT_EQ(QImage(QString::fromStdString(toolShot.string())).size(), QSize(2880, 1800));

    // The environment is the one that worked above, so status 1 also shows that an explicit
    // --session is used in preference to it.
    TestSupport::SessionProcess lost(SIMDESK_VIEWER,
                                     {"--session", "/nonexistent/app", "--screenshot", shot.string()},
                                     sessionEnvironment());
    const auto status = lost.wait(TestSupport::programTimeout);
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
}

TEST_F(QtPlugin, NoSessionEndsWithOneLineAndStatusOne) {
    // Started directly rather than through launch, with a socket path where no session is
    // listening.
    TestSupport::SessionProcess p(SIMDESK_QT_FIXTURE, {},
                                  {"SIMDESK_SOCKET=/nonexistent/app", "HOME=/tmp", "PATH=/usr/bin:/bin"});
    const auto status = p.wait(TestSupport::programTimeout);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    const std::string err = p.standardError();
    EXPECT_NE(err.find("simdesktop:"), std::string::npos) << err;
    // Exactly one newline means the message is a complete line and nothing else, such as a
    // library's warning, was printed with it.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

} // namespace
