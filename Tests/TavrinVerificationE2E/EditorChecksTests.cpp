#include "SettingsWindowCheck.h"

#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <QImage>

#include <gtest/gtest.h>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace EditorChecksTests {

namespace {

constexpr auto actionPassed =
    "passed: native keyboard Save, four actions persisted and reloaded, all three editors captured";
const std::vector<std::string> actionCaptures{"editor-openApplication.png", "editor-topRight.png",
                                              "editor-nextDisplay.png",     "editor-playPause.png",
                                              "keyboard-actions.png",       "mouse-volume-editor.png",
                                              "trackpad-display-editor.png"};

QSize pictureSize(const std::filesystem::path &file) {
    const QImage image(QString::fromStdString(file.string()));
    return image.isNull() ? QSize() : image.size() / image.devicePixelRatio();
}

} // namespace

// The four action rules are saved by the editor's own Return-pressed default button and come back
// from the configuration document; the three editors are photographed as sheets or a window of
// their own, never as the whole settings window.
TEST_F(SettingsWindowCheck, TheActionEditorSavesFourActionsAndPhotographsTheThreeEditors) {
    const auto outcome = runInOutput({"--verify-action-ui"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    auto expected = screenshotLines(output().string(), actionCaptures);
    expected.push_back("ACTION UI VERIFY PASS");
    EXPECT_EQ(outcome.lines, expected) << outcome.errors;
    EXPECT_EQ(TestSupport::readFile(output() / "ui-result.txt"), actionPassed);
    const auto window = pictureSize(output() / "keyboard-actions.png");
    EXPECT_EQ(window, QSize(1140, 820));
    for (const auto &name : actionCaptures) {
        const auto size = pictureSize(output() / name);
        EXPECT_FALSE(size.isEmpty()) << name;
        if (name != "keyboard-actions.png") {
            EXPECT_LT(size.width(), window.width()) << name;
        }
    }
    // The trackpad editor's window keeps its content size whatever the editor's own height.
    EXPECT_EQ(pictureSize(output() / "trackpad-display-editor.png"), QSize(560, 620));
}

// Broken worlds end the action-editor check through its failure path, status 0: the verdict is
// the line and the result file. The keyboard rule editor never showing fails before any picture;
// the program losing the front for good stops the check before Return could go to another
// application.
TEST_F(SettingsWindowCheck, TheActionEditorReportsABrokenWorldInItsLineAndFile) {
    struct Case {
        const char *name;
        std::map<std::string, std::string> environment;
        bool stealFront;
        std::string failure;
        std::vector<std::string> pictures;
    };
    for (const auto &c : std::vector<Case>{{"sheet never opens",
                                            {{"TAVRIN_VERIFY_FAULT", "unopened-rule-editor"}},
                                            false,
                                            "快捷键编辑器未打开",
                                            {}},
                                           {"front taken",
                                            {},
                                            true,
                                            "前台已切换，未发送回车：一键打开访达",
                                            {"editor-openApplication.png"}}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(output());
        std::filesystem::create_directories(output());
        auto environment = c.environment;
        environment.emplace("TAVRIN_VERIFY_OUT", output().string());
        auto &process = startCheck({"--verify-action-ui"}, environment);
        if (c.stealFront) {
            ASSERT_TRUE(TestSupport::waitFor(
                [&] { return program().workspace().runningApplication(process.pid()) != nullptr; },
                TestSupport::programTimeout));
            control({"app", "policy", std::to_string(process.pid()), "activate=refuse"});
            control({"activate", "com.apple.finder"});
            ASSERT_NE(frontPid(), process.pid());
        }
        const auto outcome = finish(process);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.lines, screenshotLines(output().string(), c.pictures));
        EXPECT_EQ(outcome.errors, "ACTION UI VERIFY FAILED: " + c.failure + "\n");
        EXPECT_EQ(TestSupport::readFile(output() / "ui-result.txt"), "failed: " + c.failure);
    }
}

// Fn recorded alone by a real recorder, then a single-press and a double-press rule on it side by
// side, the second saved by the editor's own button through Accessibility. The double-press check
// is chosen over the action-editor check, and makes its folder with the missing parents.
TEST_F(SettingsWindowCheck, SingleAndDoubleFnRulesAreSavedThroughTheRealControlsAndSurviveReload) {
    const auto folder = output() / "double" / "press";
    const auto outcome = runCheck({"--verify-action-ui", "--verify-double-press-ui"},
                                  {{"TAVRIN_VERIFY_OUT", folder.string()}});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    auto expected = screenshotLines(folder.string(), {"double-press-editor.png", "double-press-rule.png"});
    expected.push_back("PASS: native Fn recording; single and double Fn coexist; Return target and "
                       "configuration round trip");
    EXPECT_EQ(outcome.lines, expected);
    EXPECT_LT(pictureSize(folder / "double-press-editor.png").width(), 1140);
    EXPECT_EQ(pictureSize(folder / "double-press-rule.png"), QSize(1140, 820));
    EXPECT_FALSE(std::filesystem::exists(folder / "ui-result.txt"));
}

// A key that never reaches the recorder: nothing is recorded, the check fails there with status 1
// before any picture.
TEST_F(SettingsWindowCheck, AFunctionKeyThatNeverReachesTheRecorderFailsTheDoublePressCheck) {
    const auto outcome =
        runInOutput({"--verify-double-press-ui"}, {{"TAVRIN_VERIFY_FAULT", "deaf-recorder"}});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.lines.empty());
    EXPECT_EQ(outcome.errors,
              "FAIL: Error Domain=Tavrin.DoublePressVerification Code=1 \"无法单独录制 Fn\"\n");
}

} // namespace EditorChecksTests
