#include "SettingsWindowCheck.h"

#include "Ombrisk/NativeAccentPalette.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"
#include "Tavrin/Verification/Input/ActiveInputPerformanceVerification.h"

#include <QImage>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <set>

#include <sys/stat.h>

namespace {

using PerformanceReport = Tavrin::ActiveInputPerformanceVerification::Report;

constexpr auto walkthroughPassLine =
    "VERIFY PASS: unified native UI, 19 gestures, 9 enabled, keyboard app-switcher "
    "setting, five modules, independent mouse settings; isolated configuration";
// The walkthrough's pictures in the order they are taken.
const std::vector<std::string> walkthroughCaptures{"keyboard.png",          "mouse.png",
                                                   "touchpad.png",          "input-test.png",
                                                   "settings.png",          "app-switcher-panel.png",
                                                   "terminal-presets.png",  "mouse-reversed.png",
                                                   "mouse-gestures.png",    "new-mouse-gesture.png",
                                                   "edit-mouse-gesture.png"};

bool anyWalkthroughScreenshot(const std::vector<std::string> &lines) {
    return std::ranges::any_of(lines, [](const auto &line) { return line.starts_with("SCREENSHOT: "); });
}

} // namespace

// Without TAVRIN_VERIFY_OUT the pictures go to a folder of this user's alone in the temporary
// folder; a fresh isolated run shows its defaults and passes with the eleven pictures in order.
TEST_F(SettingsWindowCheck, AFreshIsolatedRunPassesWithItsElevenPicturesInAPrivateFolder) {
    const auto outcome = runCheck({});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    const auto folder = temporary() / "tavrin-verification";
    auto expected = screenshotLines(folder.string(), walkthroughCaptures);
    expected.push_back(walkthroughPassLine);
    EXPECT_EQ(outcome.lines, expected);
    struct stat status {};
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    for (const auto &name : walkthroughCaptures) {
        const QImage image(QString::fromStdString((folder / name).string()));
        EXPECT_FALSE(image.isNull()) << name;
    }
    const QImage window(QString::fromStdString((folder / "keyboard.png").string()));
    EXPECT_EQ(window.size() / window.devicePixelRatio(), QSize(1140, 820));
    expectUserFilesUntouched();
}

// A picture's name held by a link is replaced, never written through; a panel picture that
// cannot be written is not reported as taken, and the walkthrough still passes.
TEST_F(SettingsWindowCheck, PicturesNeverGoThroughALinkAndOnlyWrittenOnesAreReported) {
    const auto victim = output().parent_path() / "victim.png";
    TestSupport::writeFile(victim, "theirs");
    std::filesystem::create_directories(output());
    std::filesystem::create_symlink(victim, output() / "keyboard.png");
    std::filesystem::create_directory(output() / "app-switcher-panel.png");
    const auto outcome = runInOutput({});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(TestSupport::readFile(victim), "theirs");
    EXPECT_FALSE(std::filesystem::is_symlink(output() / "keyboard.png"));
    EXPECT_FALSE(QImage(QString::fromStdString((output() / "keyboard.png").string())).isNull());
    auto names = walkthroughCaptures;
    std::erase(names, "app-switcher-panel.png");
    auto expected = screenshotLines(output().string(), names);
    expected.push_back(walkthroughPassLine);
    EXPECT_EQ(outcome.lines, expected);
}

// The default folder's name held by someone else's link, or an empty TAVRIN_VERIFY_OUT: the check
// fails at the folder with the reason, before any picture, and nothing lands at the root.
TEST_F(SettingsWindowCheck, AnOutputFolderThatIsNotSafelyOursFailsBeforeAnyPicture) {
    std::filesystem::create_directories(temporary());
    const auto elsewhere = output().parent_path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, temporary() / "tavrin-verification");
    struct Case {
        const char *name;
        std::map<std::string, std::string> environment;
        std::string failure;
    };
    for (const auto &c : std::vector<Case>{
             {"planted link", {}, "临时文件夹不安全，已拒绝使用："},
             {"empty variable", {{"TAVRIN_VERIFY_OUT", ""}}, "无法创建文件夹“”：文件或文件夹不存在"}}) {
        SCOPED_TRACE(c.name);
        const auto outcome = runCheck({}, c.environment);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_FALSE(anyWalkthroughScreenshot(outcome.lines));
        EXPECT_TRUE(outcome.errors.starts_with("VERIFY FAILED: ")) << outcome.errors;
        EXPECT_NE(outcome.errors.find(c.failure), std::string::npos) << outcome.errors;
    }
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_FALSE(std::filesystem::exists("/keyboard.png"));
}

// A session where no other application runs (no Finder): the keyboard page's switcher preview has
// nothing to show, and the walkthrough fails there with the step's own message, after the five
// module pictures.
class SettingsWindowCheckAlone : public SettingsWindowCheck {
protected:
    nlohmann::json sessionConfiguration() const override {
        auto configuration = SettingsWindowCheck::sessionConfiguration();
        configuration["standIns"]["finder"]["enabled"] = false;
        return configuration;
    }
};

TEST_F(SettingsWindowCheckAlone, ASwitcherPreviewWithNothingToShowFailsTheWalkthrough) {
    const auto outcome = runInOutput({});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.lines, screenshotLines(output().string(),
                                             {walkthroughCaptures.begin(), walkthroughCaptures.begin() + 5}));
    EXPECT_EQ(outcome.errors,
              "VERIFY FAILED: Error Domain=Tavrin.UnifiedVerify Code=1 \"无法打开应用切换预览\"\n");
}

// Scroll isolation replaces the walkthrough and wins over the performance measurement: four quiet
// or recognised cases, two pictures of the recognition page and the result file.
TEST_F(SettingsWindowCheck, ScrollIsolationPassesItsFourCasesAndReplacesEverythingElse) {
    const auto outcome = runInOutput({"--verify-scroll-isolation", "--verify-performance"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    auto expected =
        screenshotLines(output().string(), {"scroll-no-gesture.png", "deliberate-tap-recognized.png"});
    expected.push_back("SCROLL ISOLATION VERIFY PASS: 4 native Store scenarios; synthetic contact frames");
    EXPECT_EQ(outcome.lines, expected);
    EXPECT_EQ(read("scroll-isolation.json"),
              (nlohmann::json{
                  {"environment", "native-app-synthetic-contacts"},
                  {"passed",
                   {"短暂第三触点后双指滑动，抬手不触发轻点", "连续两次双指滚动，短暂第三触点不触发任何映射",
                    "下一次滚动取消尚未执行的轻点", "抬手后正常三指轻点仍可识别"}}}));
    EXPECT_FALSE(std::filesystem::exists(output() / "active-input-performance.json"));
}

// A recogniser that never answers keeps every scroll quiet but misses the genuine tap: the check
// fails on the fourth case and writes no result file.
TEST_F(SettingsWindowCheck, ARecognizerThatNeverAnswersFailsScrollIsolationOnTheGenuineTap) {
    const auto outcome =
        runInOutput({"--verify-scroll-isolation"}, {{"TAVRIN_VERIFY_FAULT", "silent-recognizer"}});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors,
              "VERIFY FAILED: Error Domain=Tavrin.ScrollIsolation Code=2 \"正常三指轻点未恢复\"\n");
    EXPECT_FALSE(std::filesystem::exists(output() / "scroll-isolation.json"));
}

// The measurement replaces the walkthrough (no picture, whatever else is asked) and prints its
// report exactly as written, then where it is.
TEST_F(SettingsWindowCheck, ThePerformanceMeasurementReportsEveryPeriod) {
    const auto outcome = runInOutput({"--verify-performance", "--verify-pinch"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    const auto file = output() / "active-input-performance.json";
    std::string printed;
    for (const auto &line : outcome.lines)
        printed += line + "\n";
    EXPECT_EQ(printed, "PERFORMANCE VERIFY: " + TestSupport::readFile(file) +
                           "\nPERFORMANCE EVIDENCE: " + file.string() + "\n");
    const auto report = PerformanceReport::decoded(read("active-input-performance.json"));
    EXPECT_EQ(report.touchMapping.frames, 600);
    EXPECT_EQ(report.touchPreview.frames, 600);
    EXPECT_EQ(report.idleAfterInput.frames, 0);
    EXPECT_EQ(report.idleAfterInput.cpuMicrosecondsPerFrame, 0);
    EXPECT_GE(report.idleAfterInput.wallSeconds, 3);
    for (const auto &period : {report.touchMapping, report.touchPreview, report.idleAfterInput})
        EXPECT_GT(period.wallSeconds, 0) << period.name;
    EXPECT_GT(report.keyboardMicrosecondsPerEvent, 0);
    EXPECT_GT(report.scrollMicrosecondsPerFrame, 0);
}

namespace {

// The optional rows' pictures, each list in its row's order.
const std::vector<std::string> pinchCaptures{
    "modest-pinch-recognized.png",    "compact-pinch-recognized.png",
    "vertical-pinch-recognized.png",  "four-finger-vertical-pinch-recognized.png",
    "vertical-spread-recognized.png", "five-finger-vertical-spread-recognized.png"};
const std::vector<std::string> sidebarCaptures{"sidebar-long-scope-keyboard.png",
                                               "sidebar-long-scope-touchpad.png",
                                               "sidebar-long-scope-mouse-gestures.png"};
constexpr auto tavrinDomain = "com.orvane.tavrin";

} // namespace

// Every optional row of the walkthrough at once, from a user whose palette is ocean: the pictures
// come in row order between the walkthrough's own, and the user's palette and switches are as before.
TEST_F(SettingsWindowCheck, TheOptionalRowsPassInTheirPlacesAndLeaveTheUsersSettingsAlone) {
    control({"defaults", "write", tavrinDomain, "appearance.accentPalette", "ocean"});
    const auto outcome =
        runInOutput({"--verify-sidebar", "--verify-pinch", "--verify-visibility", "--verify-appearance"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    std::vector<std::string> names(walkthroughCaptures.begin(), walkthroughCaptures.begin() + 5);
    names.insert(names.end(), {"appearance-forest.png", "appearance-violet.png", "app-switcher-panel.png",
                               "settings-visibility.png", "settings-visibility-hidden.png"});
    names.insert(names.end(), pinchCaptures.begin(), pinchCaptures.end());
    names.insert(names.end(), walkthroughCaptures.begin() + 6, walkthroughCaptures.end());
    names.insert(names.end(), sidebarCaptures.begin(), sidebarCaptures.end());
    auto expected = screenshotLines(output().string(), names);
    expected.push_back(walkthroughPassLine);
    EXPECT_EQ(outcome.lines, expected);
    for (const auto &name : names)
        EXPECT_FALSE(QImage(QString::fromStdString((output() / name).string())).isNull()) << name;
    EXPECT_EQ(control({"defaults", "read", tavrinDomain, "appearance.accentPalette"}), "ocean");
    for (const char *key : {"showsDockIcon", "showsMenuBarIcon"})
        EXPECT_ANY_THROW(control({"defaults", "read", tavrinDomain, key})) << key;
    expectUserFilesUntouched();
}

// A run killed in the middle of the palette or the visibility row, after it changed its setting:
// the user's defaults are as they were before it started.
TEST_F(SettingsWindowCheck, AKilledPaletteOrVisibilityRowLeavesTheUsersDefaultsAlone) {
    struct Case {
        const char *option;
        const char *changedPicture;
        std::vector<std::string> keys;
    };
    for (const auto &c :
         std::vector<Case>{{"--verify-appearance", "appearance-ocean.png", {"appearance.accentPalette"}},
                           {"--verify-visibility",
                            "settings-visibility-hidden.png",
                            {"showsDockIcon", "showsMenuBarIcon"}}}) {
        SCOPED_TRACE(c.option);
        std::filesystem::create_directories(temporary());
        auto &process = start(inRoot("Applications/Tavrin.app/Contents/MacOS/Tavrin"), {"--verify", c.option},
                              {{"TAVRIN_VERIFY_OUT", output().string()}, {"TMPDIR", temporary().string()}});
        const auto wanted = "SCREENSHOT: " + (output() / c.changedPicture).string();
        ASSERT_TRUE(TestSupport::waitFor(
            [&] {
                const auto line = process.readLine(std::chrono::milliseconds(50));
                return line && *line == wanted;
            },
            TestSupport::programTimeout));
        ASSERT_TRUE(process.running());
        ASSERT_EQ(::kill(process.pid(), SIGKILL), 0);
        process.wait(TestSupport::programTimeout);
        for (const auto &key : c.keys)
            EXPECT_ANY_THROW(control({"defaults", "read", tavrinDomain, key})) << key;
    }
}

// The palette row's pictures show the palette it selects, which this isolated run keeps in memory
// only: the sidebar's selected row and version badge in ocean, then in violet. The sidebar holds
// nothing else in a palette's colour (the brand keeps its own), so its left sixth is read whole.
TEST_F(SettingsWindowCheck, ThePaletteRowsPicturesShowThePaletteTheySelect) {
    const auto outcome = runInOutput({"--verify-appearance"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    for (const auto palette : {Ombrisk::NativeAccentPalette::ocean, Ombrisk::NativeAccentPalette::violet}) {
        const std::string name = "appearance-" + std::string(palette.rawValue()) + ".png";
        const QImage picture(QString::fromStdString((output() / name).string()));
        ASSERT_FALSE(picture.isNull()) << name;
        EXPECT_GT(pixelsInPalette(picture, palette, picture.width() / 6), 50) << name;
    }
}

// Switches that are stored but never applied: the visibility row fails with its own message.
TEST_F(SettingsWindowCheck, VisibilitySwitchesThatAreNotAppliedFailTheirRow) {
    const auto outcome =
        runInOutput({"--verify-visibility"}, {{"TAVRIN_VERIFY_FAULT", "unapplied-visibility"}});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors,
              "VERIFY FAILED: Error Domain=Tavrin.UnifiedVerify Code=1 \"Dock 或菜单栏显示开关未应用\"\n");
    EXPECT_EQ(outcome.lines.back(), "SCREENSHOT: " + (output() / "settings-visibility.png").string());
}

// The in-app input row between the mouse editor and the verdict: Control-H moves the caret in the
// real search field and reaches both recorders unmapped; two pictures and the row's own line.
TEST_F(SettingsWindowCheck, TheInAppInputRowKeepsTheSearchFieldAndBothRecordersApart) {
    const auto outcome = runInOutput({"--verify-in-app"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    auto expected = screenshotLines(output().string(), walkthroughCaptures);
    for (const auto &line : screenshotLines(output().string(), {"search-ctrl-h.png", "record-ctrl-h.png"}))
        expected.push_back(line);
    expected.push_back(
        "IN-APP VERIFY PASS: search preserves abcde and moves 5→4; both recorders preserve Ctrl H "
        "without firing existing global mappings; Escape and focus loss restore mapping");
    expected.push_back(walkthroughPassLine);
    EXPECT_EQ(outcome.lines, expected);
}

// Without the arrow layer Control-H reaches the search field unmapped: the row fails at the field.
TEST_F(SettingsWindowCheck, AControlHThatIsNotRemappedFailsTheInAppRowAtTheSearchField) {
    const auto outcome = runInOutput({"--verify-in-app"}, {{"TAVRIN_VERIFY_FAULT", "missing-arrow-layer"}});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors,
              "VERIFY FAILED: Error Domain=Tavrin.InAppVerify Code=1 \"搜索框文字或光标位置错误\"\n");
    EXPECT_EQ(outcome.lines, screenshotLines(output().string(), walkthroughCaptures));
}

// A system with too few of its own applications cannot make the scope lists long: the sidebar row
// fails with its own message after the rest of the walkthrough.
TEST_F(SettingsWindowCheck, TooFewSystemApplicationsFailTheSidebarRow) {
    for (const char *name : {"Mail", "Music", "Calendar", "Maps"})
        std::filesystem::remove_all(inRoot("System/Applications/" + std::string(name) + ".app"));
    const auto outcome = runInOutput({"--verify-sidebar"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, "VERIFY FAILED: Error Domain=Tavrin.UnifiedVerify Code=1 "
                              "\"系统应用不足，无法拉长侧栏应用范围列表\"\n");
    EXPECT_EQ(outcome.lines, screenshotLines(output().string(), walkthroughCaptures));
}

namespace {

const std::vector<std::string> recordingCaptures{"recorded-l.png", "recorded-w.png"};
constexpr auto recordingRowPassLine =
    "RECORDING VERIFY PASS: arbitrary W, persistent save/reload; L, middle+Shift, confirmation callback, "
    "short click invalidation, Escape; no global action";

} // namespace

// The recording row after the mouse editor: strokes drawn in a window of its own with real events,
// its two pictures and line, then the sidebar row still finds the settings window as it expects. The
// recorded W is saved in the output folder's own store, switched on; the user's files stay as they were.
TEST_F(SettingsWindowCheck, TheRecordingRowSavesItsWRuleInTheOutputFolderAlone) {
    const auto outcome = runInOutput({"--verify-sidebar", "--verify-recording"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    auto expected = screenshotLines(output().string(), walkthroughCaptures);
    for (const auto &line : screenshotLines(output().string(), recordingCaptures))
        expected.push_back(line);
    expected.push_back(recordingRowPassLine);
    for (const auto &line : screenshotLines(output().string(), sidebarCaptures))
        expected.push_back(line);
    expected.push_back(walkthroughPassLine);
    EXPECT_EQ(outcome.lines, expected);
    for (const auto &name : recordingCaptures)
        EXPECT_FALSE(QImage(QString::fromStdString((output() / name).string())).isNull()) << name;
    const auto saved = read("mouse-gestures.json");
    EXPECT_TRUE(saved.value("enabled", false));
    ASSERT_TRUE(saved.contains("rules") && saved["rules"].is_array()) << saved;
    std::vector<nlohmann::json> recorded;
    std::ranges::copy_if(saved["rules"], std::back_inserter(recorded),
                         [](const auto &rule) { return rule.value("name", "") == "录制的 W"; });
    ASSERT_EQ(recorded.size(), 1u) << saved;
    EXPECT_TRUE(recorded.front().value("enabled", false));
    EXPECT_TRUE(recorded.front().contains("recordedStroke")) << recorded.front();
    expectUserFilesUntouched();
}

using SettingsWindowCheckUntrusted = Untrusted<SettingsWindowCheck>;

// Without Accessibility trust the recording row cannot start its tap: the walkthrough passes up to
// it, and the check fails there with the row's own text, having recorded and saved nothing.
TEST_F(SettingsWindowCheckUntrusted, TheRecordingRowFailsWithoutAccessibilityTrust) {
    const auto outcome = runInOutput({"--verify-recording"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors,
              "VERIFY FAILED: Error Domain=Tavrin.MouseRecording Code=1 \"录制验证需要辅助功能权限\"\n");
    EXPECT_EQ(outcome.lines, screenshotLines(output().string(), walkthroughCaptures));
    EXPECT_FALSE(std::filesystem::exists(output() / "mouse-gestures.json"));
}

namespace {

// Everything below a folder, links not followed.
std::set<std::string> everythingBelow(const std::filesystem::path &folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder, ec))
        names.insert(std::filesystem::relative(entry.path(), folder).string());
    return names;
}

} // namespace

// Run after run, the check leaves nothing in the user's home or in either temporary folder (its
// private run folders go with it), and each picture has its view's size: the same in every run, a
// sheet never a blank strip of a sheet that had not taken its size yet.
TEST_F(SettingsWindowCheck, RunAfterRunNothingIsLeftBehindAndEachPictureHasItsViewsSize) {
    std::filesystem::create_directories(temporary());
    const std::filesystem::path places[] = {program().paths().home(), program().paths().temporary(),
                                            temporary()};
    std::vector<std::set<std::string>> before;
    for (const auto &place : places)
        before.push_back(everythingBelow(place));
    std::map<std::string, QSize> sizes;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        const auto outcome = runInOutput({});
        ASSERT_EQ(outcome.status, 0) << outcome.errors;
        for (std::size_t i = 0; i < std::size(places); ++i)
            EXPECT_EQ(everythingBelow(places[i]), before[i]) << places[i];
        for (const auto &name : walkthroughCaptures) {
            const QImage image(QString::fromStdString((output() / name).string()));
            const QSize size = image.size() / image.devicePixelRatio();
            EXPECT_GT(size.height(), 100) << name;
            if (run == 0)
                sizes[name] = size;
            EXPECT_EQ(size, sizes[name]) << name;
        }
        EXPECT_EQ(sizes["keyboard.png"], QSize(1140, 820));
    }
}
