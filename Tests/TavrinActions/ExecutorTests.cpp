// The executors' exact sequences over the in-process fakes: the DDC tool's command lines, the
// window actions' writes and saved frames.
#include "RunnerFixture.h"

#include "Platform/Fakes/FakeDesktop.h"
#include "Support/FinishTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using Domvel::Action;
using Platform::ToolResult;
using PlatformFakes::FakeApplication;
using PlatformFakes::FakeDesktop;
using Tavrin::ActionRunner;
using Tavrin::TargetApplication;
using Strings = std::vector<std::string>;

namespace {

constexpr auto bundle = "/Applications/Tavrin.app";
// Lies under bundle, the main bundle in the fake. The brightness fixture scripts the fake tool at
// this exact path, so a runner that looked elsewhere would find nothing to run.
constexpr auto tool = "/Applications/Tavrin.app/Contents/Resources/m1ddc";
// The two identifiers differ only in their last character, and runs() uses that character alone to
// tell the displays apart. A third identifier needs its own last character and the same length of
// 36.
const std::string first = "AAAAAAAA-0000-4000-8000-000000000001";
const std::string second = "AAAAAAAA-0000-4000-8000-000000000002";

class Executors : public RunnerFixture {
protected:
    // Waits for the action to finish and returns the message of a Failure, or an empty string when
    // nothing was thrown, so comparing with "" asserts success. Exceptions of other types are not
    // caught here and fail the test.
    std::string failureOf(Action action) {
        try {
            TestSupport::finish(
                runner.run(action, TargetApplication::of(*target), {}, std::nullopt, std::nullopt, false));
        } catch (const ActionRunner::Failure &failure) {
            return failure.message();
        }
        return {};
    }
};

// ---- brightness ----

Platform::Display display(std::uint32_t id, double x, std::optional<std::string> uuid, bool builtIn) {
    Platform::Display d;
    d.identifier = id;
    d.uuid = std::move(uuid);
    d.builtIn = builtIn;
    // Each display is 1000 wide, so starting them at x 0, 1000 and 2000 puts them side by side
    // without overlap. A pointer at x 500 is then on the first and at 2500 on the third.
    d.frame = {x, 0, 1000, 800};
    d.visibleFrame = d.frame;
    return d;
}

// A display as the tool sees it: what "get" and "max" print and whether "set" takes.
struct Ddc {
    // Text rather than a number, so that a case can make the tool print something that is no plain
    // number, such as "50 nits". The cases fill this struct by position, so the order of the
    // fields matters.
    std::string current = "50";
    std::string maximum = "100";
    // When false, "set" still exits with 0 but current stays as it was, so only reading the value
    // back reveals the refusal.
    bool takes = true;
    // Any value but 0 makes every command for this display fail with that exit status.
    int status = 0;
};

class Brightness : public Executors {
protected:
    // Keyed by display identifier. The scripted tool looks entries up with at(), so a command for
    // an identifier not listed here throws instead of inventing a display.
    std::map<std::string, Ddc> ddc{{first, {}}, {second, {}}};

    void SetUp() override {
        Executors::SetUp();
        desktop.displays().setDisplays({display(1, 0, std::nullopt, true), display(2, 1000, first, false),
                                        display(3, 2000, second, false)});
        // On the built-in display, so unless a test moves the pointer the runner has to fall back
        // to the first external one.
        desktop.displays().setPointer({500, 400});
        desktop.bundles().add(bundle, {{"CFBundleIdentifier", "com.orvane.tavrin"}});
        desktop.bundles().setMain(bundle);
        desktop.bundles().addFile(tool, true);
        // The script reads the identifier from argument 1, the verb from argument 2 and the new
        // value from argument 4. It looks into ddc at every run, so a test can change a display's
        // state between actions.
        desktop.tools().script(tool, [this](const Strings &a) {
            Ddc &d = ddc.at(a.at(1));
            // Checked before "set" is applied, so a failing tool never changes the stored value.
            if (d.status != 0)
                return ToolResult{d.status, false, false, "", "no"};
            if (a.at(2) == "set" && d.takes)
                d.current = a.at(4);
            // "get" answers with a space before the value and a newline after it, "max" with the
            // bare number, so the runner has to cope with both: 50 comes back as " 50\n".
            return ToolResult{0, false, false, a.at(2) == "max" ? d.maximum : " " + d.current + "\n", ""};
        });
    }
    // The tool's runs: "<uuid's last digit> get|max|set [value]".
    Strings runs() {
        Strings out;
        for (const auto &run : desktop.tools().runs()) {
            // Index 35 is the last of the identifier's 36 characters, so setting the first display
            // to 55 becomes "1 set 55".
            std::string line = run.arguments.at(1).substr(35) + " " + run.arguments.at(2);
            if (run.arguments.size() > 4)
                line += " " + run.arguments.at(4);
            out.push_back(line);
        }
        return out;
    }
};

// With a maximum of 100 one step is 5, so 50 becomes 55 or 45. Each action makes four runs: read
// the value, read the maximum, write, and read back to confirm. The second action goes to display
// 2 because x 2500 lies within 2000 to 3000.
TEST_F(Brightness, StepsTheExternalDisplayUnderThePointerElseTheFirst) {
    EXPECT_EQ(failureOf(Action::brightnessUp), "");
    desktop.displays().setPointer({2500, 400});
    EXPECT_EQ(failureOf(Action::brightnessDown), "");
    EXPECT_EQ(runs(),
              (Strings{"1 get", "1 max", "1 set 55", "1 get", "2 get", "2 max", "2 set 45", "2 get"}));
    // The time limit is part of each run's arguments, so it is checked on the reads as well as on
    // the writes.
    for (const auto &run : desktop.tools().runs())
        EXPECT_EQ(run.limits->timeout, std::chrono::seconds(5));
}

TEST_F(Brightness, EachEdgeGivesItsValueOrSentence) {
    // The runs matter as much as the sentence: they show how far the sequence got before the
    // action gave up.
    struct Case {
        std::string name;
        Ddc display;
        Action action;
        std::string failure;
        Strings runs;
    };
    const std::string ddcSentence = "显示器返回异常亮度值，请检查显示器 DDC/CI 设置与连接方式";
    // Results are clamped: 3 − 5 would be −2 and is written as 0, and 998 goes no higher than the
    // maximum of 1000. At the top the value is written all the same. A maximum of 1000 is
    // accepted, 0 and 1001 are not, and bad readings stop the action before any "set". A write
    // that did not take is followed by a fifth run that puts 50 back. The number in the tool
    // error's sentence is the exit status.
    const Case cases[] = {
        {"near the top",
         {"998", "1000"},
         Action::brightnessUp,
         "",
         {"1 get", "1 max", "1 set 1000", "1 get"}},
        {"at the top", {"1000", "1000"}, Action::brightnessUp, "", {"1 get", "1 max", "1 set 1000", "1 get"}},
        {"near the bottom", {"3", "100"}, Action::brightnessDown, "", {"1 get", "1 max", "1 set 0", "1 get"}},
        {"maximum 0", {"0", "0"}, Action::brightnessUp, ddcSentence, {"1 get", "1 max"}},
        {"maximum above 1000", {"50", "1001"}, Action::brightnessUp, ddcSentence, {"1 get", "1 max"}},
        {"current above maximum", {"101", "100"}, Action::brightnessUp, ddcSentence, {"1 get", "1 max"}},
        {"a unit", {"50 nits", "100"}, Action::brightnessUp, ddcSentence, {"1 get", "1 max"}},
        {"not taken",
         {"50", "100", false},
         Action::brightnessUp,
         "显示器未应用亮度调整，已尝试恢复原值",
         {"1 get", "1 max", "1 set 55", "1 get", "1 set 50"}},
        {"tool error", {"50", "100", true, 1}, Action::brightnessUp, "操作失败或设备不支持（1）", {"1 get"}},
    };
    for (const auto &c : cases) {
        // The display's state and the recorded runs are both replaced for each case, so neither
        // the value written nor the command lines of one case leak into the next.
        ddc[first] = c.display;
        desktop.tools().clearRuns();
        EXPECT_EQ(failureOf(c.action), c.failure) << c.name;
        EXPECT_EQ(runs(), c.runs) << c.name;
    }
}

// The order of the steps shows the order of the checks. The tool is still absent when the external
// displays go away, yet the sentence changes to the one about displays, so the display is looked
// for before the tool.
TEST_F(Brightness, WithoutAnExternalDisplayOrTheToolNothingRuns) {
    desktop.bundles().addFile(tool, false);
    EXPECT_EQ(failureOf(Action::brightnessUp), "此构建未包含外屏亮度组件，请使用 Apple Silicon 打包版本");
    desktop.bundles().removeFile(tool);
    EXPECT_EQ(failureOf(Action::brightnessUp), "此构建未包含外屏亮度组件，请使用 Apple Silicon 打包版本");
    desktop.displays().setDisplays({display(1, 0, first, true)});
    EXPECT_EQ(failureOf(Action::brightnessUp), "未检测到外部显示器");
    // An external display without an identifier counts as none, since the tool's command line has
    // nothing to name it by.
    desktop.displays().setDisplays({display(1, 0, first, true), display(2, 1000, std::nullopt, false)});
    EXPECT_EQ(failureOf(Action::brightnessUp), "未检测到外部显示器");
    EXPECT_TRUE(runs().empty());
}

// ---- window actions ----

class Windows : public Executors {
protected:
    // Points into the fake's element tree, and is set in SetUp because the element exists only
    // once the application has been added.
    PlatformFakes::FakeAXElement *application = nullptr;

    void SetUp() override {
        Executors::SetUp();
        application = &desktop.accessibility()->addApplication(targetPid);
    }
    // A window of the application (made on first use) that becomes its focused one.
    PlatformFakes::FakeAXElement &focus(pid_t pid, std::uint32_t number,
                                        SystemValues::TopLeftRect frame = {100, 100, 400, 300}) {
        auto &fakes = *desktop.accessibility();
        // A window that already exists keeps its frame and its recorded calls, and the frame
        // argument is then ignored.
        if (!fakes.element(pid, number))
            fakes.addWindow(pid, number, frame);
        // Number 0 is the application's own element, the one that holds the focused window.
        fakes.element(pid, 0)->set("AXFocusedWindow", Platform::AXElementRef(fakes.element(pid, number)));
        return *fakes.element(pid, number);
    }
    // Refused writes are listed too, because the fake records the attempt: the refused move below
    // still shows its "AXPosition".
    static Strings writes(const PlatformFakes::FakeAXElement &window) {
        Strings out;
        for (const auto &call : window.calls())
            if (call.starts_with("set "))
                out.push_back(call.substr(4));
        return out;
    }
};

// leftHalf of the 1440 × 900 display (menu bar 25, Dock 64): (0, 25, 720, 811) from the top.
TEST_F(Windows, AFrameIsWrittenSizePositionSizeAndCorrectedOnce) {
    // The window starts at 400 × 300. The expected height is 900 − 25 − 64 = 811 and the width
    // 1440 / 2 = 720.
    auto &window = focus(targetPid, 1);
    EXPECT_EQ(failureOf(Action::leftHalf), "");
    EXPECT_EQ(writes(window), (Strings{"AXSize", "AXPosition", "AXSize"}));
    EXPECT_EQ(runner.windows().lastFrameWriteSequence(), (Strings{"size", "position", "size"}));
    EXPECT_EQ(*window.value("AXPosition"), Platform::AXValue(SystemValues::Point{0, 25}));
    EXPECT_EQ(*window.value("AXSize"), Platform::AXValue(Platform::Size{720, 811}));
    EXPECT_EQ(window.messagingTimeout(), 0) << "the default is back";

    // The application shifts the first move by 10 points: one correction puts it right.
    bool shifted = false;
    // Only the first position write is moved, to (730, 35) instead of (720, 25), so the correction
    // that follows lands exactly. Without the flag the correction would be shifted as well.
    window.setRule([&](const std::string &name, Platform::AXValue &value) {
        if (name == "AXPosition" && !shifted) {
            shifted = true;
            auto p = std::get<SystemValues::Point>(value);
            value = SystemValues::Point{p.x + 10, p.y + 10};
        }
        return Platform::AXError::success;
    });
    EXPECT_EQ(failureOf(Action::rightHalf), "");
    // No size is written, since both halves measure 720 × 811 and the window already has that
    // size.
    EXPECT_EQ(runner.windows().lastFrameWriteSequence(), (Strings{"position", "position-correction"}));
    EXPECT_EQ(*window.value("AXPosition"), Platform::AXValue(SystemValues::Point{720, 25}));

    // Already there: nothing is written.
    EXPECT_EQ(failureOf(Action::rightHalf), "");
    EXPECT_TRUE(runner.windows().lastFrameWriteSequence().empty());
}

TEST_F(Windows, ARefusedMovePutsTheOldSizeBack) {
    auto &window = focus(targetPid, 1);
    // The size is written before the position, so by the time the move is refused the window has
    // already been resized. The second "AXSize" is the rollback to 400 × 300.
    window.failWith(PlatformFakes::FakeAXElement::Call::set, "AXPosition", Platform::AXError::cannotComplete);
    EXPECT_EQ(failureOf(Action::topLeft), "此窗口不支持该操作（-25204）");
    EXPECT_EQ(writes(window), (Strings{"AXSize", "AXPosition", "AXSize"}));
    EXPECT_EQ(*window.value("AXSize"), Platform::AXValue(Platform::Size{400, 300}));
    EXPECT_EQ(window.messagingTimeout(), 0);

    // A point stored where a size belongs: the attribute can be read but has the wrong type, which
    // must fail with its own sentence.
    window.set("AXSize", SystemValues::Point{400, 300});
    EXPECT_EQ(failureOf(Action::topLeft), "无法读取窗口大小");
    window.set("AXSize", 1.0);
    EXPECT_EQ(failureOf(Action::topLeft), "无法读取窗口位置");
}

// Every Accessibility call of a window action, reads included, waits at most the 1 s messaging
// time-out, and the default is back afterwards; an owner slower than that fails the action at its
// first read instead of holding the main thread for the default.
TEST_F(Windows, EveryAccessibilityCallOfAnActionIsBounded) {
    auto &window = focus(targetPid, 1);
    // With this attribute on, the runner also writes to the application's element, which brings
    // that write under the check of time-outs below.
    application->set("AXEnhancedUserInterface", true);
    // The outcomes are ignored on purpose. These actions are here only to fill the journals of
    // both elements.
    for (const Action action :
         {Action::leftHalf, Action::nextDisplay, Action::restoreLayout, Action::minimize})
        failureOf(action);
    // Proves that the calls of interest really happened, since the loop after it would pass just
    // as well on an empty journal.
    for (const auto &[element, call] :
         {std::pair{application, "copy AXFocusedWindow"},
          std::pair{application, "set AXEnhancedUserInterface"}, std::pair{&window, "copy AXPosition"},
          std::pair{&window, "copy AXFullScreen"}})
        EXPECT_TRUE(std::ranges::count(element->calls(), call)) << call;
    for (const auto *element : {application, &window}) {
        for (const auto &entry : element->journal())
            EXPECT_LE(entry.timeout, 1.0) << entry.call;
        EXPECT_EQ(element->messagingTimeout(), 0);
    }
    // Three seconds is longer than the 1 s limit, so reading the focused window fails and the
    // action reports that there is no window.
    application->setLatency(3);
    EXPECT_EQ(failureOf(Action::leftHalf), "当前应用没有可操作的窗口");
}

// 100 saved frames at most, oldest dropped first; entries of ended processes are pruned.
TEST_F(Windows, SavedFramesAreBoundedAndPruned) {
    // Each window is moved for the first time here, so each adds one entry and window 1 has the
    // oldest.
    for (std::uint32_t number = 1; number <= 100; ++number) {
        focus(targetPid, number);
        ASSERT_EQ(failureOf(Action::leftHalf), "") << number;
    }
    EXPECT_EQ(runner.windows().saved().size(), 100u);
    focus(targetPid, 101);
    EXPECT_EQ(failureOf(Action::leftHalf), "");
    EXPECT_EQ(runner.windows().saved().size(), 100u);
    focus(targetPid, 1);
    EXPECT_EQ(failureOf(Action::restoreLayout), "此窗口没有可恢复的布局") << "the oldest went first";
    // A successful restore uses up its entry, so 100 become 99.
    focus(targetPid, 2);
    EXPECT_EQ(failureOf(Action::restoreLayout), "");
    EXPECT_EQ(runner.windows().saved().size(), 99u);

    auto other = desktop.workspace().addApplication(FakeApplication::Setup::of(777, "com.example.other"));
    desktop.accessibility()->addApplication(777);
    desktop.workspace().setFrontmost(other);
    focus(777, 1);
    // failureOf() aims at the fixture's target, so the action on the other application is run
    // directly. It brings the count from 99 back to 100.
    TestSupport::finish(
        runner.run(Action::leftHalf, TargetApplication::of(*other), {}, std::nullopt, std::nullopt, false));
    EXPECT_EQ(runner.windows().saved().size(), 100u);
    other->forceTerminate();
    desktop.workspace().setFrontmost(target);
    // Window 3 still has its entry from the loop, so maximizing it adds none. The only change is
    // the ended process's entry, dropped during this action: 100 − 1 = 99.
    focus(targetPid, 3);
    EXPECT_EQ(failureOf(Action::maximize), "");
    EXPECT_EQ(runner.windows().saved().size(), 99u) << "the ended process's entry is gone";
}

} // namespace
