#include "VerificationSession.h"

#include "Base/Files.h"
#include "Base/Json.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The appearance audit as the program runs it: its own windows, each in light, dark and light.
class ProgramAppearanceAudit : public VerificationSession {
protected:
    // The run read as it goes: each capture line comes within a program's time of the one before,
    // and the end within that time of the last. Thirty-nine captures, each after half a second on
    // screen, take far longer on a busy machine than any one step does.
    Outcome runProgram(const std::vector<std::string> &arguments) {
        auto &process = start(inRoot("Applications/Tavrin.app/Contents/MacOS/Tavrin"), arguments);
        std::vector<std::string> lines;
        while (auto line = process.readLine(TestSupport::programTimeout))
            lines.push_back(*line);
        Outcome outcome = finish(process);
        outcome.lines.insert(outcome.lines.begin(), lines.begin(), lines.end());
        return outcome;
    }
    static double lightness(const fs::path &capture, double x, double y) {
        const QImage image(QString::fromStdString(capture.string()));
        return image.isNull()
                   ? -1
                   : image.pixelColor(int(x * image.width()), int(y * image.height())).lightnessF();
    }
};

// Every scene of the program is captured in the three appearances and the status menu once in
// each; the settings window is light, then dark, then light again.
TEST_F(ProgramAppearanceAudit, TheProgramsScenesPassInLightDarkAndLightAgain) {
    const fs::path folder = output() / "appearance";
    const auto outcome = runProgram({"--verify-dark-theme", "--evidence-dir", folder.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    const std::vector<std::string> scenes{"keyboard",        "mouse",          "touchpad",
                                          "input-test",      "settings",       "gesture-recognition",
                                          "gesture-devices", "mouse-gestures", "gesture-editor",
                                          "settings-bottom", "switcher",       "error-dialog"};
    std::vector<std::string> expected;
    for (const char *mode : {"light", "dark", "light-restored"})
        for (std::size_t i = 0; i < scenes.size(); ++i) {
            expected.push_back("SCREENSHOT: " + (folder / (scenes[i] + "-" + mode + ".png")).string());
            if (i == 0)
                expected.push_back("SCREENSHOT: " +
                                   (folder / (std::string("status-menu-") + mode + ".png")).string());
        }
    EXPECT_EQ(outcome.lines, expected);
    const auto summary = Base::Json::parse(Base::Files::readAll(folder / "summary.json"));
    EXPECT_EQ(summary["status"], "passed");
    EXPECT_EQ(summary["captures"].size(), expected.size());
    // The detail area of the settings window: light, dark, light.
    EXPECT_GT(lightness(folder / "keyboard-light.png", 0.6, 0.8), 0.6);
    EXPECT_LT(lightness(folder / "keyboard-dark.png", 0.6, 0.8), 0.4);
    EXPECT_GT(lightness(folder / "keyboard-light-restored.png", 0.6, 0.8), 0.6);
    // The gesture editor is captured as its own sheet, narrower than the window, and themed too.
    const QImage editor(QString::fromStdString((folder / "gesture-editor-dark.png").string()));
    const QImage window(QString::fromStdString((folder / "keyboard-dark.png").string()));
    EXPECT_LT(editor.width(), window.width());
    EXPECT_LT(lightness(folder / "gesture-editor-dark.png", 0.5, 0.03), 0.4);
    EXPECT_GT(lightness(folder / "gesture-editor-light.png", 0.5, 0.03), 0.6);
}

// A folder that cannot hold the evidence ends the run the orderly way with status 1 and one line.
TEST_F(ProgramAppearanceAudit, AnUnusableFolderFailsWithStatusOne) {
    const fs::path notAFolder = output() / "not-a-folder";
    fs::create_directories(output());
    Base::Files::writeAtomically(notAFolder, "x");
    const auto outcome = runProgram({"--verify-dark-theme", "--evidence-dir", notAFolder.string()});
    ASSERT_EQ(outcome.status, 1) << outcome.errors;
    EXPECT_TRUE(outcome.lines.empty());
    EXPECT_TRUE(outcome.errors.starts_with("Appearance audit failed: ")) << outcome.errors;
}

} // namespace
