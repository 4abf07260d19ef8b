#include "ActionSession.h"

#include <gtest/gtest.h>

#include <chrono>

using Domvel::Action;
using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

class SystemActions : public ActionSession {
protected:
    Json finder() {
        for (const auto &app : control({"apps"}))
            if (app.value("bundleId", "") == "com.apple.finder" ||
                app.value("bundleIdentifier", "") == "com.apple.finder")
                return app;
        return nullptr;
    }
    int finderRestarts() { return control({"status"})["standIns"]["finder"]["restarts"].get<int>(); }
    std::size_t runsOf(const std::string &tool) { return control({"tool", "journal", tool}).size(); }
};

// Through the real tools: the setting is written, the file manager restarts once per use (also when
// the icons were already hidden) with its desktop icons following the setting.
TEST_F(SystemActions, DesktopFilesAreHiddenAndShownThroughDefaultsAndKillall) {
    const pid_t pid = startFixture();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !finder().is_null(); }));
    for (const auto &[action, visible] :
         {std::pair{Action::hideDesktopFiles, false}, std::pair{Action::hideDesktopFiles, false},
          std::pair{Action::showDesktopFiles, true}}) {
        const int before = finderRestarts();
        run(action, pid);
        EXPECT_EQ(control({"defaults", "read", "com.apple.finder", "CreateDesktop"}), Json(visible));
        ASSERT_TRUE(
            TestSupport::waitFor([&] { return finderRestarts() == before + 1 && !finder().is_null(); }));
        EXPECT_TRUE(TestSupport::waitFor(
            [&] { return finder()["state"].value("desktopIconsVisible", !visible) == visible; }));
    }
    EXPECT_EQ(frontPid(), pid) << "the restarted file manager does not take the front";
}

// A failing `defaults` stops before `killall`; a tool that hangs is ended by the watchdog and its
// signal is the status; one that ignores the signal is killed a second later.
TEST_F(SystemActions, AToolThatFailsOrHangsGivesItsStatus) {
    const pid_t pid = startFixture();
    control({"tool", "fault", "defaults", "exit", "2", "--text", "cannot write"});
    EXPECT_EQ(failureOf(Action::hideDesktopFiles, pid), "操作失败或设备不支持（2）");
    EXPECT_EQ(runsOf("killall"), 0u);

    control({"tool", "fault", "defaults", "hang", "8000"});
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(Action::showDesktopFiles, pid), "操作失败或设备不支持（15）");
    EXPECT_GE(std::chrono::steady_clock::now() - started, 4900ms);

    control({"tool", "fault", "killall", "ignore-term"});
    control({"tool", "fault", "killall", "hang", "8000"});
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(Action::showDesktopFiles, pid), "操作失败或设备不支持（9）");
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 5900ms);
    EXPECT_LT(took, 7900ms);
}

// restore brings back the minimised window without activating anything; with none minimised it
// says so.
TEST_F(SystemActions, RestoreUnminimisesAWindowOfTheTarget) {
    const pid_t pid = startFixture();
    EXPECT_EQ(failureOf(Action::restore, pid), "当前应用没有最小化窗口");
    run(Action::minimize, pid);
    ASSERT_TRUE(waitForOutput("fixture-state.json", [](const Json &s) { return s["minimized"] == true; }));
    run(Action::restore, pid);
    EXPECT_TRUE(waitForOutput("fixture-state.json", [](const Json &s) { return s["minimized"] == false; }));
    EXPECT_FALSE(windowRecord(pid)["minimised"].get<bool>());
}

} // namespace
