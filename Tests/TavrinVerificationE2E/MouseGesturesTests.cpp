#include "VerificationSession.h"

#include "Base/Json.h"
#include "SimDesktop/Fixtures/FixtureIdentifiers.h"
#include "Sorvik/MouseGestureConfiguration.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>

namespace {

constexpr auto mouseGesturesOption = "--verify-mouse-gestures";
constexpr auto recordingPassLine =
    "RECORDING VERIFY PASS: arbitrary W, persistent save/reload; L, middle+Shift, confirmation callback, "
    "short click invalidation, Escape; no global action";

const std::vector<std::string> gestureCaseNames = {
    "right drag executes one real arrow, preserves text, no context menu",
    "system path 向左",
    "system path 向右",
    "system path 向上",
    "system path 向下",
    "system path 左上",
    "system path 右上",
    "system path 左下",
    "system path 右下",
    "system path L 形",
    "system path 反 L 形",
    "system path 向上再向右",
    "system path 向上再向左",
    "system path 向右再向下",
    "system path 向右再向上",
    "system path V 形",
    "system path 倒 V 形",
    "record W in canvas, save, reload and replay scaled stroke moves actual cursor",
    "short right click opens native context menu",
    "unknown path does not execute",
    "Escape cancels gesture",
    "disabled app override passes through native click",
    "middle button gesture executes real action",
    "Shift plus middle gesture",
    "paused module passes original button",
    "gesture minimizes actual fixture window",
    "L gesture sends Cmd W and closes actual window",
};

// An earlier run's rule with a recorded stroke of its own (a square) that sends Right Arrow: a
// replay that took the first recorded rule of the file would move the caret the wrong way.
std::string olderRecordedRules() {
    Sorvik::MouseGestureRule older("更早录制的方框", Sorvik::MousePattern::up, Domvel::Action::shortcut);
    const std::vector<Sorvik::MousePoint> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    older.recordedStroke = Sorvik::MouseStroke::make(square, 28);
    older.shortcut = LunketCore::Shortcut(124, 0, "→");
    older.enabled = true;
    Sorvik::MouseGestureConfiguration configuration;
    configuration.enabled = true;
    configuration.rules = {older};
    return Base::Json::write(configuration.toJson());
}

} // namespace

class MouseGestures : public VerificationSession {
protected:
    // The strokes go through the program's own tap, whose answers wait on desktop queries: the
    // session gives taps the system's own time to answer (1 s), not the tests' short one, so a
    // loaded machine does not switch the tap off in the middle of a stroke.
    nlohmann::json sessionConfiguration() const override {
        nlohmann::json configuration = VerificationSession::sessionConfiguration();
        configuration["tapTimeout"] = 1.0;
        return configuration;
    }

    std::filesystem::path temporary() const { return output().parent_path() / "gesture-tmp"; }

    std::map<std::string, std::string> gestureEnvironment(const std::string &fixture) {
        std::filesystem::create_directories(temporary());
        return {{"TAVRIN_VERIFY_OUT", output().string()},
                {"TAVRIN_FIXTURE", fixture},
                {"TMPDIR", temporary().string()}};
    }
    std::string realFixture() const { return inRoot(SimDesktopFixtures::inputFixtureExecutable).string(); }

    // A fixture that stops answering before it does anything: it never writes a state or takes the
    // front, and ignores the polite request to end. Its process identifier goes to "stopped.pid".
    std::string stoppedFixture() const {
        const auto script = output().parent_path() / "stopped-fixture.sh";
        TestSupport::writeFile(script,
                               "#!/bin/sh\necho $$ > '" + (output().parent_path() / "stopped.pid").string() +
                                   "'\nkill -STOP $$\nexec '" + realFixture() + "' \"$@\"\n",
                               0755);
        return script.string();
    }
    bool stoppedFixtureGone() const {
        const pid_t pid = std::stoi(TestSupport::readFile(output().parent_path() / "stopped.pid"));
        return TestSupport::waitFor([&] { return ::kill(pid, 0) != 0; }, TestSupport::programTimeout);
    }

    nlohmann::json results() const {
        return nlohmann::json::parse(TestSupport::readFile(output() / "results.json"), nullptr, false);
    }

    // The process's temporary folder holds nothing once the run ended, whatever its outcome.
    void expectNothingLeftBehind() {
        EXPECT_TRUE(std::filesystem::is_empty(temporary()));
        expectUserFilesUntouched();
    }

    // A run that failed after the recording check passed, with `text`, before any case.
    void expectFailedBeforeTheCases(const Outcome &outcome, const std::string &text) {
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.errors, "MOUSE GESTURE VERIFY FAILED: " + text + "\n");
        ASSERT_FALSE(outcome.lines.empty());
        EXPECT_EQ(outcome.lines.back(), recordingPassLine);
        EXPECT_EQ(results(), nlohmann::json::parse(R"([{"case": "runtime", "status": "failed", "error": ")" +
                                                   text + "\"}]"));
    }
};

// The whole run against the real fixture: the recording check, then all 27 cases. An earlier run's
// file with a recorded rule of its own is in the output folder: the rule replayed is the one just
// recorded, and the earlier one is kept. The folder is named with a trailing separator, which no
// line shows.
TEST_F(MouseGestures, PassesTheRecordingCheckThenAllCasesReplayingTheRuleItJustRecorded) {
    TestSupport::writeFile(output() / "mouse-gestures.json", olderRecordedRules());
    auto environment = gestureEnvironment(realFixture());
    environment["TAVRIN_VERIFY_OUT"] += "/";
    const auto outcome = runMode(mouseGesturesOption, environment);
    ASSERT_EQ(outcome.status, 0) << outcome.errors << testing::PrintToString(outcome.lines);
    EXPECT_EQ(outcome.lines, (std::vector<std::string>{
                                 "SCREENSHOT: " + (output() / "recorded-l.png").string(),
                                 "SCREENSHOT: " + (output() / "recorded-w.png").string(), recordingPassLine,
                                 "MOUSE GESTURE VERIFY PASS: 27 cases; " + output().string()}));
    std::vector<std::string> passed;
    for (const auto &record : results()) {
        EXPECT_EQ(record.value("status", ""), "passed") << record.dump();
        passed.push_back(record.value("case", ""));
    }
    EXPECT_EQ(passed, gestureCaseNames);
    const auto saved = nlohmann::json::parse(TestSupport::readFile(output() / "mouse-gestures.json"));
    std::vector<std::string> names;
    for (const auto &rule : saved["rules"])
        names.push_back(rule.value("name", ""));
    EXPECT_EQ(names, (std::vector<std::string>{"更早录制的方框", "录制的 W"}));
    EXPECT_TRUE(std::filesystem::is_regular_file(output() / "recorded-l.png"));
    EXPECT_TRUE(std::filesystem::is_regular_file(output() / "recorded-w.png"));
    EXPECT_TRUE(fixtureGone(SimDesktopFixtures::inputFixture));
    expectNothingLeftBehind();
}

// The system invalidates the program's gesture tap once the window-minimising gesture has shown
// its effect: the next stroke reaches the fixture as plain input and its case fails, after every
// case before it passed.
TEST_F(MouseGestures, AGestureTapInvalidatedInTheMiddleOfTheCasesFailsTheNextCase) {
    auto &process = startMode(mouseGesturesOption, gestureEnvironment(realFixture()));
    ASSERT_TRUE(TestSupport::waitFor([&] { return read("state.json").value("minimized", false); },
                                     TestSupport::programTimeout));
    control({"tap", "invalidate", std::to_string(process.pid())});
    const auto outcome = finish(process);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, "MOUSE GESTURE VERIFY FAILED: L 形手势未通过 Cmd+W 关闭真实窗口\n");
    const auto records = results();
    ASSERT_EQ(records.size(), gestureCaseNames.size()) << records.dump(2);
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        EXPECT_EQ(records[i].value("case", ""), gestureCaseNames[i]);
        EXPECT_EQ(records[i].value("status", ""), "passed") << records[i].dump();
    }
    EXPECT_EQ(records.back(), (nlohmann::json{{"case", "runtime"},
                                              {"status", "failed"},
                                              {"error", "L 形手势未通过 Cmd+W 关闭真实窗口"}}));
    EXPECT_TRUE(fixtureGone(SimDesktopFixtures::inputFixture));
    expectNothingLeftBehind();
}

// A fixture that stops answering never becomes ready, with or without a state file an earlier run
// left in the output folder; the run ends it anyway and leaves no process behind.
TEST_F(MouseGestures, AFixtureThatStopsAnsweringFailsTheReadinessWaitEvenOverAnEarlierRunsState) {
    for (const bool earlierState : {false, true}) {
        SCOPED_TRACE(earlierState ? "an earlier run's state.json" : "no state.json");
        std::filesystem::remove(output() / "state.json");
        if (earlierState)
            TestSupport::writeFile(
                output() / "state.json",
                R"({"commandNonce": "", "selection": 5, "visible": true, "minimized": false,)"
                R"( "x": 400, "y": 300, "menuRequests": 0, "closeRequests": 0, "events": []})");
        const auto outcome = runMode(mouseGesturesOption, gestureEnvironment(stoppedFixture()));
        expectFailedBeforeTheCases(outcome, "鼠标测试窗口未在 5 秒内就绪");
        EXPECT_TRUE(stoppedFixtureGone());
        expectNothingLeftBehind();
    }
}

// An earlier file that cannot take the new rule has nothing to do with the recording: an unreadable
// one, then the file of the run before, whose recorded W has the same trigger. Each is kept, byte for
// byte, under a name of its own, and the new rule is saved in a new file. (The stopped fixture only
// ends each run early, once the recording passed.)
TEST_F(MouseGestures, AnEarlierFileThatCannotTakeTheNewRuleIsKeptAsideAndDoesNotFailTheRecording) {
    TestSupport::writeFile(output() / "mouse-gestures.json", "{\"version\": 1, \"rules\": [");
    std::vector<std::string> earlierFiles;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "an unreadable file" : "the file of the run before");
        earlierFiles.push_back(TestSupport::readFile(output() / "mouse-gestures.json"));
        const auto outcome = runMode(mouseGesturesOption, gestureEnvironment(stoppedFixture()));
        expectFailedBeforeTheCases(outcome, "鼠标测试窗口未在 5 秒内就绪");
        EXPECT_TRUE(stoppedFixtureGone());
        const auto saved = nlohmann::json::parse(TestSupport::readFile(output() / "mouse-gestures.json"));
        EXPECT_EQ(std::count_if(saved["rules"].begin(), saved["rules"].end(),
                                [](const nlohmann::json &rule) { return rule.contains("recordedStroke"); }),
                  1);
        EXPECT_EQ(saved["rules"].back().value("name", ""), "录制的 W");
    }
    std::vector<std::string> keptAside;
    for (const auto &entry : std::filesystem::directory_iterator(output()))
        if (entry.path().filename().string().starts_with("mouse-gestures.earlier-"))
            keptAside.push_back(TestSupport::readFile(entry.path()));
    std::sort(keptAside.begin(), keptAside.end());
    std::sort(earlierFiles.begin(), earlierFiles.end());
    EXPECT_EQ(keptAside, earlierFiles);
}

// The recording check's pictures draw the result line in the palette the program shows, the
// default terracotta while none is stored, then the stored one, never the system's blue: it is the only thing
// in the window drawn in the palette's colour. (The stopped fixture only ends each run early.)
TEST_F(MouseGestures, TheRecordingPicturesDrawTheResultInThePaletteTheProgramShows) {
    for (const auto palette :
         {Ombrisk::NativeAccentPalette::terracotta, Ombrisk::NativeAccentPalette::forest}) {
        SCOPED_TRACE(palette.rawValue());
        if (palette != Ombrisk::NativeAccentPalette::terracotta)
            control({"defaults", "write", "com.orvane.tavrin", "appearance.accentPalette",
                     std::string(palette.rawValue())});
        const auto outcome = runMode(mouseGesturesOption, gestureEnvironment(stoppedFixture()));
        expectFailedBeforeTheCases(outcome, "鼠标测试窗口未在 5 秒内就绪");
        EXPECT_TRUE(stoppedFixtureGone());
        for (const auto *name : {"recorded-l.png", "recorded-w.png"}) {
            const QImage picture(QString::fromStdString((output() / name).string()));
            ASSERT_FALSE(picture.isNull()) << name;
            EXPECT_GT(pixelsInPalette(picture, palette), 50) << name;
        }
    }
}

using MouseGesturesUntrusted = Untrusted<MouseGestures>;

// Without Accessibility trust the recording check cannot start its tap: the run fails with its
// text and never starts the fixture.
TEST_F(MouseGesturesUntrusted, FailsInTheRecordingCheckAndNeverStartsTheFixture) {
    const auto outcome = runMode(mouseGesturesOption, gestureEnvironment(realFixture()));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.lines.empty());
    EXPECT_EQ(outcome.errors, "MOUSE GESTURE VERIFY FAILED: 录制验证需要辅助功能权限\n");
    EXPECT_EQ(results(),
              nlohmann::json::parse(
                  R"([{"case": "runtime", "status": "failed", "error": "录制验证需要辅助功能权限"}])"));
    EXPECT_FALSE(std::filesystem::exists(output() / "state.json"));
    EXPECT_TRUE(
        program().workspace().runningApplications(std::string(SimDesktopFixtures::inputFixture)).empty());
    expectNothingLeftBehind();
}
