#include "ActionSession.h"

#include "Domvel/WindowLayout.h"
#include "Support/FrozenProcess.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <chrono>
#include <cmath>

using Domvel::Action;
using Domvel::WindowLayout;
using Json = nlohmann::json;
using SystemValues::BottomLeftRect;
using Strings = std::vector<std::string>;

namespace {

constexpr auto restricted = "应用限制了窗口大小或位置，未能完成指定布局；可用“恢复调整前布局”还原";

std::string show(const BottomLeftRect &r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
           std::to_string(r.height) + ")";
}

// The desktop keeps what an application settles on; a Qt window lands on whole points.
::testing::AssertionResult near(const BottomLeftRect &actual, const BottomLeftRect &expected) {
    for (const auto &[a, e] :
         {std::pair{actual.x, expected.x}, std::pair{actual.y, expected.y},
          std::pair{actual.width, expected.width}, std::pair{actual.height, expected.height}})
        if (std::abs(a - e) > 1)
            return ::testing::AssertionFailure() << show(actual) << " is not " << show(expected);
    return ::testing::AssertionSuccess();
}

// A display arrangement (CG frames, the system's order) and the Dock.
struct Arrangement {
    std::string name;
    Json displays;
    std::string orientation = "bottom";
    bool autohide = false;
};

Json display(double x, double y, double width, double height, int id, const std::string &uuid) {
    return {{"frame", {x, y, width, height}},
            {"scale", 1},
            {"builtIn", id == 1},
            {"uuid", uuid},
            {"displayId", id}};
}

const Json primary = display(0, 0, 1440, 900, 1, "37D8832A-2D66-02CA-B9F7-8F30A301B230");
const Json right = display(1440, -90, 1920, 1080, 2, "5A1B3C4D-0000-4000-8000-00000000000B");
// Left of the primary: first in display order, second in the system's list.
const Json left = display(-1280, 100, 1280, 800, 3, "5A1B3C4D-0000-4000-8000-00000000000C");

void PrintTo(const Arrangement &a, std::ostream *os) {
    *os << a.name;
}

class WindowActionsArrangement : public ActionSession, public ::testing::WithParamInterface<Arrangement> {
protected:
    Json sessionConfiguration() const override {
        Json c = ActionSession::sessionConfiguration();
        c["displays"] = GetParam().displays;
        c["dock"] = {
            {"orientation", GetParam().orientation}, {"size", 64}, {"autohide", GetParam().autohide}};
        return c;
    }

    // Computed here from what the desktop reports, in the order the actions number displays.
    std::vector<BottomLeftRect> usable() {
        auto displays = program().displays().displays();
        std::stable_sort(displays.begin(), displays.end(), [](const auto &a, const auto &b) {
            return a.frame.x != b.frame.x ? a.frame.x < b.frame.x : a.frame.y < b.frame.y;
        });
        std::vector<BottomLeftRect> out;
        for (const auto &d : displays)
            out.push_back(WindowLayout::usableFrame(d.frame, d.visibleFrame, GetParam().autohide,
                                                    GetParam().orientation));
        return out;
    }
    std::size_t displayOf(pid_t pid) { return *WindowLayout::screenIndex(windowFrame(pid), usable()); }
};

// Each layout action puts the window on its target in the usable part of its display, with the
// writes in order; the display moves wrap around; restoreLayout goes back to the frame from before
// the first change, once.
TEST_P(WindowActionsArrangement, EveryWindowActionLandsOnItsTarget) {
    const pid_t pid = startFixture();
    const BottomLeftRect original = windowFrame(pid);
    const std::size_t home = displayOf(pid);
    for (const Action action :
         {Action::leftHalf, Action::rightHalf, Action::topHalf, Action::bottomHalf, Action::topLeft,
          Action::topRight, Action::bottomLeft, Action::bottomRight, Action::center, Action::maximize}) {
        const BottomLeftRect before = windowFrame(pid);
        run(action, pid);
        const BottomLeftRect target = WindowLayout::frame(action, usable()[home]);
        EXPECT_TRUE(near(windowFrame(pid), target)) << action.rawValue();
        Strings expected;
        if (std::abs(before.width - target.width) > 1 || std::abs(before.height - target.height) > 1)
            expected = {"size", "position", "size"};
        else
            expected = {"position"};
        if (std::abs(before.x - target.x) <= 1 && std::abs(before.y - target.y) <= 1)
            std::erase(expected, std::string("position"));
        EXPECT_EQ(runner().windows().lastFrameWriteSequence(), expected) << action.rawValue();
    }

    const std::size_t n = usable().size();
    if (n < 2) {
        EXPECT_EQ(failureOf(Action::nextDisplay, pid), "需要连接至少两块独立显示器");
        EXPECT_EQ(failureOf(Action::previousDisplay, pid), "需要连接至少两块独立显示器");
    }
    for (std::size_t step = 0; n >= 2 && step < n; ++step) {
        const std::size_t from = displayOf(pid);
        const auto screens = usable();
        run(Action::nextDisplay, pid);
        EXPECT_TRUE(near(windowFrame(pid),
                         WindowLayout::move(screens[from], screens[from], screens[(from + 1) % n])));
        EXPECT_EQ(displayOf(pid), (from + 1) % n);
    }
    if (n >= 2) {
        // From the first display in order, the previous one is the last.
        while (displayOf(pid) != 0)
            run(Action::previousDisplay, pid);
        run(Action::previousDisplay, pid);
        EXPECT_EQ(displayOf(pid), n - 1);
    }

    run(Action::restoreLayout, pid);
    EXPECT_TRUE(near(windowFrame(pid), original));
    EXPECT_EQ(failureOf(Action::restoreLayout, pid), "此窗口没有可恢复的布局");
}

INSTANTIATE_TEST_SUITE_P(
    WindowActions, WindowActionsArrangement,
    ::testing::Values(Arrangement{"OneDisplayDockBottom", Json::array({primary})},
                      Arrangement{"OneDisplayDockLeft", Json::array({primary}), "left"},
                      Arrangement{"OneDisplayDockRight", Json::array({primary}), "right"},
                      Arrangement{"OneDisplayDockHidden", Json::array({primary}), "bottom", true},
                      Arrangement{"TwoDisplays", Json::array({primary, right})},
                      Arrangement{"ThreeDisplaysDockLeftHidden", Json::array({primary, right, left}), "left",
                                  true}),
    [](const auto &info) { return info.param.name; });

class WindowActions : public ActionSession {
protected:
    std::uint32_t windowId(pid_t pid) { return windowRecord(pid)["windowId"].get<std::uint32_t>(); }
    void policy(pid_t pid, const Json &p) {
        control({"window", "policy", std::to_string(windowId(pid)), p.dump()});
    }
    // The Accessibility calls on the enhanced-interface attribute: "copy" or "set".
    Json enhancedCalls(const std::string &call) {
        Json out = Json::array();
        for (const auto &entry : control({"ax", "journal"}))
            if (entry.value("name", Json()) == "AXEnhancedUserInterface" &&
                (call.empty() || entry["call"] == call))
                out.push_back(entry);
        return out;
    }
    bool enhanced(pid_t pid) {
        Platform::AXValue value;
        program().accessibility()->applicationElement(pid)->copyAttribute("AXEnhancedUserInterface", value);
        const bool *on = std::get_if<bool>(&value);
        return on && *on;
    }
};

// An application that keeps the first move after a resize inside the screen as if the window still
// had its old size lands short and gets the position corrected once.
TEST_F(WindowActions, AShiftedWindowGetsOnePositionCorrection) {
    const pid_t pid = startFixture();
    policy(pid, {{"clampToOldSize", true}});
    run(Action::maximize, pid);
    // From the whole screen to a quarter: the move is kept where the whole window would fit.
    run(Action::bottomRight, pid);
    EXPECT_EQ(runner().windows().lastFrameWriteSequence(),
              (Strings{"size", "position", "size", "position-correction"}));
    EXPECT_TRUE(near(windowFrame(pid),
                     WindowLayout::frame(Action::bottomRight, runner().windows().usableScreens()[0])));
}

// A window already on its target writes nothing and succeeds.
TEST_F(WindowActions, AWindowOnItsTargetWritesNothing) {
    const pid_t pid = startFixture();
    run(Action::maximize, pid);
    run(Action::maximize, pid);
    EXPECT_TRUE(runner().windows().lastFrameWriteSequence().empty());
}

// A minimum size larger than a quarter: topLeft fails after the settle and the saved frame stays,
// so restoreLayout still brings the window back.
TEST_F(WindowActions, AMinimumSizeRestrictsTheLayoutAndKeepsTheSavedFrame) {
    const pid_t pid = startFixture();
    const BottomLeftRect original = windowFrame(pid);
    policy(pid, {{"minSize", {900, 600}}});
    EXPECT_EQ(failureOf(Action::topLeft, pid), restricted);
    EXPECT_EQ(runner().windows().saved().size(), 1u);
    policy(pid, {{"minSize", nullptr}});
    run(Action::restoreLayout, pid);
    EXPECT_TRUE(near(windowFrame(pid), original));
}

TEST_F(WindowActions, EachRefusalGivesItsSentence) {
    const pid_t pid = startFixture();
    policy(pid, {{"unsupported", {"AXPosition"}}});
    EXPECT_EQ(failureOf(Action::leftHalf, pid), "此窗口不支持该操作（-25205）");
    policy(pid, {{"unsupported", nullptr}, {"refuseMinimise", true}});
    EXPECT_EQ(failureOf(Action::minimize, pid), "此窗口不支持该操作（-25200）");
    policy(pid, {{"refuseMinimise", nullptr}, {"nonValue", {"AXSize"}}});
    EXPECT_EQ(failureOf(Action::center, pid), "无法读取窗口位置");
    policy(pid, {{"nonValue", nullptr}});

    Platform::AXValue window;
    program().accessibility()->applicationElement(pid)->copyAttribute("AXFocusedWindow", window);
    ASSERT_EQ(std::get<Platform::AXElementRef>(window)->setAttribute("AXFullScreen", true),
              Platform::AXError::success);
    EXPECT_EQ(failureOf(Action::maximize, pid), "请先退出全屏，再调整窗口布局");
    std::get<Platform::AXElementRef>(window)->setAttribute("AXFullScreen", false);

    run(Action::minimize, pid);
    EXPECT_TRUE(windowRecord(pid)["minimised"].get<bool>());
    control({"window", "close", std::to_string(windowId(pid))});
    ASSERT_TRUE(TestSupport::waitFor([&] { return windowRecord(pid).is_null(); }));
    EXPECT_EQ(failureOf(Action::leftHalf, pid), "当前应用没有可操作的窗口");
}

// A stopped front application answers no Accessibility call: each window action gives up within its
// messaging time-out instead of the system's default per call, says why, and leaves the loop free
// between two actions; once the application goes on, nothing of the given-up calls lands.
TEST_F(WindowActions, AStoppedApplicationCostsAnActionAtMostItsTimeOut) {
    const pid_t pid = startFixture();
    const BottomLeftRect before = windowFrame(pid);
    {
        TestSupport::FrozenProcess held(pid);
        for (const Action action :
             {Action::leftHalf, Action::minimize, Action::nextDisplay, Action::restoreLayout}) {
            bool answered = false;
            QTimer::singleShot(0, [&] { answered = true; });
            const auto started = std::chrono::steady_clock::now();
            EXPECT_EQ(failureOf(action, pid), "当前应用没有可操作的窗口") << action.rawValue();
            EXPECT_LE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500))
                << action.rawValue();
            EXPECT_TRUE(TestSupport::waitFor([&] { return answered; })) << action.rawValue();
        }
    }
    EXPECT_TRUE(near(windowFrame(pid), before));
    EXPECT_FALSE(windowRecord(pid)["minimised"].get<bool>());
}

// The enhanced interface is put back after success and after failure; with VoiceOver running it is
// never read or written.
TEST_F(WindowActions, TheEnhancedInterfaceIsPutBackAndLeftAloneUnderVoiceOver) {
    const pid_t pid = startFixture();
    control({"ax", "enhanced", std::to_string(pid), "on"});
    run(Action::rightHalf, pid);
    EXPECT_TRUE(enhanced(pid));
    policy(pid, {{"minSize", {900, 600}}});
    EXPECT_EQ(failureOf(Action::bottomRight, pid), restricted);
    EXPECT_TRUE(enhanced(pid));
    EXPECT_EQ(enhancedCalls("set").size(), 4u) << "off and on again, per run";

    control({"config", "set", "voiceOver", "true"});
    const auto before = enhancedCalls("").size();
    policy(pid, {{"minSize", nullptr}});
    run(Action::leftHalf, pid);
    EXPECT_EQ(enhancedCalls("").size(), before);
}

} // namespace
