/*
 * Runs the action verification mode end to end against a simulated desktop and judges it by three
 * things: its exit status, the lines it prints and the JSON array of case records it leaves in the
 * output folder. The fixture class reads that array and checks it against an ordered list of case
 * names. Tests that need a broken run start the mode without waiting, disturb the desktop or the
 * action fixture at a known stage, then finish the process. A failed run still exits with status
 * 0, so the error line and the last record carry the verdict.
 */
#include "VerificationSession.h"

#include "Support/FrozenProcess.h"
#include "Support/WaitFor.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"

#include <gtest/gtest.h>

#include <fstream>

using Json = nlohmann::json;

namespace {

constexpr auto option = "--verify-actions";
constexpr auto resultFile = "actions-results.json";
constexpr auto failedCase = "动作运行时验证";

// Order matters here as well as in the media list: both are spliced into the expected sequence,
// which is compared element by element with the recorded one.
const std::vector<std::string> layoutCases{"窗口左半屏", "窗口右半屏", "窗口上半屏", "窗口下半屏",
                                           "窗口左上角", "窗口右上角", "窗口左下角", "窗口右下角",
                                           "窗口最大化", "窗口居中"};
const std::vector<std::string> mediaCases{"调高音量",    "调低音量", "切换静音",
                                          "播放 / 暂停", "下一首",   "上一首"};

// Builds the full sequence in run order: 3 application cases, 10 layouts, 4 further window cases,
// 6 media keys and 1 mouse case, 24 in total, the number the pass line reports. Only the display
// case has a name that depends on how many screens the session has, so the caller supplies it.
std::vector<std::string> expectedCases(const std::string &displayCase) {
    std::vector<std::string> cases{"快捷键启动应用，长按仅执行一次",
                                   "应用切换、再次隐藏和恢复，未重复创建进程",
                                   "快捷键通过系统关联打开真实测试文件"};
    cases.insert(cases.end(), layoutCases.begin(), layoutCases.end());
    cases.insert(cases.end(),
                 {"最大化窗口直接靠右半屏", "连续调整后恢复最初布局", displayCase, "快捷键最小化与恢复窗口"});
    cases.insert(cases.end(), mediaCases.begin(), mediaCases.end());
    cases.push_back("真实鼠标轨迹调用共享窗口居中动作");
    return cases;
}

// The frame is x, y, width, height. Only the display with id 1 is marked built-in, so a session
// with several displays should give that id to just one of them.
Json display(double x, double y, double width, double height, int id) {
    return {{"frame", {x, y, width, height}}, {"scale", 1}, {"builtIn", id == 1}, {"displayId", id}};
}

} // namespace

class Actions : public VerificationSession {
protected:
    // The whole results file (an array, which `read` does not give).
    Json results() const {
        // Parsing is told not to throw, so a missing or malformed file yields a discarded value
        // and the test fails on its own assertions instead of an exception.
        std::ifstream in(output() / resultFile);
        return Json::parse(in, nullptr, false);
    }

    static std::vector<std::string> casesOf(const Json &results) {
        std::vector<std::string> cases;
        for (const auto &result : results)
            cases.push_back(result.value("case", ""));
        return cases;
    }

    // The returned reference points into the array passed in, so that array must outlive it. An
    // unknown name gives a shared null value, and indexing that constant null by key throws; the
    // callers therefore compare the whole case list first.
    const Json &find(const Json &results, const std::string &name) {
        for (const auto &result : results)
            if (result["case"] == name)
                return result;
        static const Json none;
        return none;
    }

    std::string passLine() const { return "ACTION VERIFY PASS: 24 cases; " + output().string(); }

    // The failed run's record after `passed` others (passed, or unavailable with one display), its
    // line, and nothing left running.
    void expectFailure(const Outcome &outcome, std::size_t passed, const std::string &text) {
        // Status 0 is expected even though the run failed. The fatal assertions in this helper
        // leave only the helper, so the calling test goes on after them.
        ASSERT_EQ(outcome.status, 0) << outcome.errors;
        EXPECT_TRUE(outcome.lines.empty());
        EXPECT_NE(outcome.errors.find("ACTION VERIFY FAILED: " + text + "\n"), std::string::npos)
            << outcome.errors;
        const Json all = results();
        // One record more than the cases before it: with 3 earlier cases the array holds 4, the
        // failure last. The size has to be settled before the loop below indexes into the array.
        ASSERT_EQ(all.size(), passed + 1) << all.dump(2);
        for (std::size_t i = 0; i < passed; ++i)
            EXPECT_NE(all[i]["status"], "failed") << all[i].dump();
        EXPECT_EQ(all.back(), (Json{{"case", failedCase}, {"status", "failed"}, {"error", text}}));
        EXPECT_TRUE(fixtureGone());
        expectUserFilesUntouched();
    }

    // Polls the window list until the process owns a window at level 0, which leaves out windows
    // on other levels. If several match in one pass, the last one listed wins. A timeout returns
    // null, so callers must check before reading the window id.
    Json fixtureWindow(pid_t pid) {
        Json found;
        TestSupport::waitFor([&] {
            for (const auto &w : control({"window", "list"}))
                if (w["ownerPid"] == pid && w["level"] == 0)
                    found = w;
            return !found.is_null();
        });
        return found;
    }
};

TEST_F(Actions, EveryCaseOnOneDisplayPassesAndTheMoveBetweenDisplaysIsUnavailable) {
    const auto outcome = runMode(option, fixtureEnvironment());
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.lines, std::vector<std::string>{passLine()}) << outcome.errors;

    const Json all = results();
    ASSERT_EQ(casesOf(all), expectedCases("多屏移动")) << all.dump(2);
    for (const auto &result : all)
        EXPECT_EQ(result["status"], result["case"] == "多屏移动" ? "unavailable" : "passed") << result.dump();
    // Compares the whole record, so an extra or missing key fails as surely as a wrong reason.
    EXPECT_EQ(find(all, "多屏移动"), (Json{{"case", "多屏移动"},
                                           {"status", "unavailable"},
                                           {"reason", "仅一块显示器；单屏错误提示和多屏几何单测通过"}}));

    // The layouts reached their halves of the usable screen.
    const Json left = find(all, "窗口左半屏")["actualFrame"];
    // Frames are x, y, width, height: the halves must be equally wide and the right one must begin
    // where the left one ends. With a left half at x 0 and 720 wide, the right half has to start
    // at 720, give or take 1.
    const Json right = find(all, "窗口右半屏")["actualFrame"];
    EXPECT_NEAR(left[2].get<double>(), right[2].get<double>(), 1);
    EXPECT_NEAR(right[0].get<double>(), left[0].get<double>() + left[2].get<double>(), 1);
    EXPECT_TRUE(find(all, "最大化窗口直接靠右半屏")["frameHistory"].is_array());

    for (const auto &name : mediaCases) {
        const Json &media = find(all, name);
        // Key presses and releases come in pairs, so the count must be even. The two volume cases
        // need more than one pair, at least 4 events, while mute and the playback keys need
        // exactly one pair.
        const int count = media["eventCount"];
        EXPECT_EQ(media["evidence"], "真实系统事件流捕获成对媒体按键；未影响用户播放");
        EXPECT_EQ(count % 2, 0) << name;
        if (name == "调高音量" || name == "调低音量") {
            EXPECT_GT(count, 2) << name;
        } else {
            EXPECT_EQ(count, 2) << name;
        }
    }
    // The captured media keys never reached the system.
    const Json player = control({"media"});
    EXPECT_TRUE(player["log"].empty()) << player.dump();
    EXPECT_EQ(player["volume"], 50.0);

    for (const char *shot : {"window-leftHalf.png", "window-topRight.png", "window-center.png",
                             "window-maximized-to-right-half.png"})
        EXPECT_TRUE(std::filesystem::exists(output() / shot)) << shot;
    EXPECT_TRUE(fixtureGone());
    expectUserFilesUntouched();
}

class ActionsOnTwoDisplays : public Actions {
protected:
    Json sessionConfiguration() const override {
        Json configuration = Actions::sessionConfiguration();
        // The second display starts at x 1440, exactly where the first one ends, so the two lie
        // side by side without gap or overlap. The rest of the base configuration is kept.
        configuration["displays"] = {display(0, 0, 1440, 900, 1), display(1440, 0, 1280, 800, 2)};
        return configuration;
    }
};

TEST_F(ActionsOnTwoDisplays, TheWindowGoesToTheNextDisplayAndBack) {
    const auto outcome = runMode(option, fixtureEnvironment());
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.lines, std::vector<std::string>{passLine()}) << outcome.errors;
    const Json all = results();
    ASSERT_EQ(casesOf(all), expectedCases("真实多屏往返保持相对布局")) << all.dump(2);
    EXPECT_EQ(find(all, "真实多屏往返保持相对布局"),
              (Json{{"case", "真实多屏往返保持相对布局"}, {"status", "passed"}, {"screens", 2}}));
}

TEST_F(Actions, AWindowThatRefusesToGrowFailsTheFirstLayoutAndTheFixtureIsEnded) {
    auto &process = startMode(option, fixtureEnvironment());
    const pid_t fixture = waitForFixture();
    ASSERT_NE(fixture, 0);
    // The size limit is set on one window by its id, so the window has to exist first, and the
    // limit must be in place before the first layout is tried. The three application cases come
    // earlier and still pass, hence the 3 below.
    const Json window = fixtureWindow(fixture);
    ASSERT_FALSE(window.is_null());
    control({"window", "policy", std::to_string(window["windowId"].get<std::uint32_t>()),
             Json{{"maxSize", {300, 200}}}.dump()});
    expectFailure(
        finish(process), 3,
        "窗口左半屏：执行失败：应用限制了窗口大小或位置，未能完成指定布局；可用“恢复调整前布局”还原");
}

TEST_F(Actions, AForeignApplicationInFrontStopsTheInputBeforeAnyKeyReachesIt) {
    auto &process = startMode(option, fixtureEnvironment());
    // Once the document is open, the next key is the first layout's.
    ASSERT_TRUE(waitForOutput("fixture-state.json",
                              [](const Json &state) { return !state.value("openedResource", "").empty(); }));
    pid_t foreign = 0;
    {
        // The verifier is held while the other application comes to the front, so it cannot send a
        // key halfway through the change. The hold ends with this block, because the process must
        // run again before it can be finished.
        TestSupport::FrozenProcess held(process.pid());
        foreign = launch(SimDesktopFixtures::passwordFieldFixture);
    }
    ASSERT_EQ(frontPid(), foreign);
    expectFailure(finish(process), 3, "前台已切换，停止测试输入");
}

TEST_F(Actions, AKeyThatReachedTheFixtureFailsTheLeakCheckAfterEveryOtherCase) {
    auto &process = startMode(option, fixtureEnvironment());
    const pid_t fixture = waitForFixture();
    ASSERT_NE(fixture, 0);
    ASSERT_TRUE(waitForOutput("fixture-state.json",
                              [](const Json &state) { return !state.value("openedResource", "").empty(); }));
    // As a tap that let one trigger key through would: F13 straight to the fixture.
    auto leaked = SystemValues::Event::keyboard(105, true);
    leaked.flags = 0xE0000;
    program().events().postToProcess(fixture, leaked);
    // Waits until the fixture has counted the stray key, so the run cannot end before the leak is
    // on record. The count is judged only after the 24 regular cases, which makes the failure the
    // 25th record.
    ASSERT_TRUE(waitForOutput("fixture-state.json",
                              [](const Json &state) { return state.value("receivedTriggerKeys", 0) == 1; }));
    expectFailure(finish(process), 24, "动作触发按键泄漏给前台应用");
}

using ActionsUntrusted = Untrusted<Actions>;

TEST_F(ActionsUntrusted, RecordsTheMissingPermissionAndNeverLaunchesTheFixture) {
    const auto outcome = runMode(option, fixtureEnvironment());
    // No case comes before the permission failure, so its record is the only one in the array.
    expectFailure(outcome, 0, "开发版辅助功能权限不可用");
    EXPECT_TRUE(
        program().workspace().runningApplications(std::string(SimDesktopFixtures::actionFixture)).empty());
}

TEST_F(Actions, WithoutItsVariablesTheRunSaysWhichIsMissingAndWritesNothing) {
    // Each entry supplies one of the two variables and expects the other to be named in the error.
    // The error text is compared whole, so further output on that stream would fail the test too.
    const struct {
        std::map<std::string, std::string> environment;
        const char *missing;
    } cases[] = {
        {{{"TAVRIN_ACTION_FIXTURE", fixtureEnvironment().at("TAVRIN_ACTION_FIXTURE")}}, "TAVRIN_VERIFY_OUT"},
        {{{"TAVRIN_VERIFY_OUT", output().string()}}, "TAVRIN_ACTION_FIXTURE"},
    };
    for (const auto &c : cases) {
        const auto outcome = runMode(option, c.environment);
        EXPECT_EQ(outcome.status, 0) << c.missing;
        EXPECT_TRUE(outcome.lines.empty()) << c.missing;
        EXPECT_EQ(outcome.errors, std::string("ACTION VERIFY FAILED: 缺少环境变量 ") + c.missing + "\n");
        EXPECT_FALSE(std::filesystem::exists(output() / resultFile)) << c.missing;
    }
}
