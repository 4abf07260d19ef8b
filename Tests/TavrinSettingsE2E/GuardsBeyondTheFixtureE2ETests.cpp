#include "SettingsWindow.h"

#include "Support/FrozenProcess.h"
#include "Support/TapTimeouts.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace GuardsBeyondTheFixtureE2ETests {

namespace {

// A settings fixture whose teardown leaves its base's out: its session is still checked as it
// stops, so a stall of the program's tap fails the test all the same. The tests run only when
// `SettingsGuards` starts this executable for them.
class SettingsWindowLeavingOutItsTeardown : public SettingsWindow {
protected:
    void TearDown() override {}

    void stopTheProgramWhileAKeyArrives() {
        startProgram();
        TestSupport::FrozenProcess stopped(program);
        control({"key", "press", std::to_string(SystemValues::KeyCode::H)});
        ASSERT_TRUE(TestSupport::waitFor(
            [&] { return !TestSupport::tapTimeouts(root(), TestSupport::programBundleIdentifier()).empty(); },
            TestSupport::programTimeout));
    }
};

TEST_F(SettingsWindowLeavingOutItsTeardown, DISABLED_TheProgramIsStoppedWhileAKeyArrives) {
    stopTheProgramWhileAKeyArrives();
}

TEST_F(SettingsWindowLeavingOutItsTeardown, DISABLED_TheProgramIsStoppedWhileAKeyArrivesAsTheTestMeansTo) {
    expectProgramTapTimeout();
    stopTheProgramWhileAKeyArrives();
}

TEST(SettingsGuards, FailATestWhoseFixtureLeavesOutItsBaseTeardown) {
    TestSupport::expectTheGuardToFail(
        "SettingsWindowLeavingOutItsTeardown.DISABLED_TheProgramIsStoppedWhileAKeyArrives",
        "SettingsWindowLeavingOutItsTeardown.DISABLED_TheProgramIsStoppedWhileAKeyArrivesAsTheTestMeansTo");
}

} // namespace

} // namespace GuardsBeyondTheFixtureE2ETests
