/*
 * Starts one launch mode of the session's Tavrin.app and turns its end into an Outcome that tests
 * can compare. Starting and finishing are separate steps, so a test can act on the running program
 * in between, for example once waitForFixture has given it a process to work on. The remaining
 * helpers check what a run leaves behind, in processes, in the home folder and in the pixels of a
 * picture.
 */
#include "VerificationSession.h"

#include "Support/WaitFor.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/wait.h>

std::map<std::string, std::string> VerificationSession::fixtureEnvironment() const {
    return {{"TAVRIN_VERIFY_OUT", output().string()},
            {"TAVRIN_ACTION_FIXTURE", "/" + std::string(SimDesktopFixtures::actionFixtureBundle)}};
}

TestSupport::SessionProcess &
VerificationSession::startMode(const std::string &option,
                               const std::map<std::string, std::string> &environment) {
    return start(inRoot("Applications/Tavrin.app/Contents/MacOS/Tavrin"), {option}, environment);
}

VerificationSession::Outcome VerificationSession::finish(TestSupport::SessionProcess &process) {
    Outcome outcome;
    const auto waited = process.wait(TestSupport::programTimeout);
    // A timeout or an end by a signal leaves the status empty, which compares unequal to 0 and to
    // 1.
    if (waited && WIFEXITED(*waited))
        outcome.status = WEXITSTATUS(*waited);
    // Output is drained after the wait; the first read that yields nothing within 200 ms ends the
    // list.
    while (auto line = process.readLine(std::chrono::milliseconds(200)))
        outcome.lines.push_back(*line);
    outcome.errors = process.standardError();
    return outcome;
}

pid_t VerificationSession::waitForFixture() {
    pid_t pid = 0;
    // The result of the wait can be dropped because the last poll has set pid: it is still 0 after
    // a timeout, and callers must check for that.
    TestSupport::waitFor(
        [&] {
            const auto apps =
                program().workspace().runningApplications(std::string(SimDesktopFixtures::actionFixture));
            pid = apps.empty() ? 0 : apps.front()->processIdentifier();
            return pid != 0;
        },
        TestSupport::programTimeout);
    return pid;
}

bool VerificationSession::fixtureGone(std::string_view identifier) {
    return TestSupport::waitFor(
        [&] {
            // An application that is still listed but already terminated counts as gone, and an
            // empty list succeeds at once.
            for (const auto &app : program().workspace().runningApplications(std::string(identifier)))
                if (!app->isTerminated())
                    return false;
            return true;
        },
        TestSupport::programTimeout);
}

void VerificationSession::expectUserFilesUntouched() {
    const auto home = program().paths().home();
    EXPECT_FALSE(std::filesystem::exists(home / "Library" / "Application Support" / "Tavrin"));
    std::error_code ec;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(home, ec))
        EXPECT_NE(entry.path().filename(), "caps-recovery.json") << entry.path();
}

int pixelsInPalette(const QImage &picture, Ombrisk::NativeAccentPalette palette, int columns) {
    const auto c = palette.color();
    const int hue = QColor::fromRgbF(float(c.red), float(c.green), float(c.blue)).hue();
    int inPalette = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < (columns < 0 ? picture.width() : columns); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            // Greys have saturation 0 and hue -1, so without the saturation bound a palette hue of
            // 5 would count them: the distance is 6, below 12.
            inPalette += pixel.saturation() > 80 && std::abs(pixel.hue() - hue) < 12;
        }
    return inPalette;
}
