#include "ProgramSession.h"

#include "SystemValues/KeyCodes.h"

#include "Support/FrozenProcess.h"
#include "Support/TapTimeouts.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace TapGuardTests {

namespace {

using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;

// The guard of every end-to-end test, seen on the program itself rather than on its engines run in
// a test process: the program is stopped while a key arrives, so the desktop switches its keyboard
// tap off once the callback's time is up. The two tests run only when
// `ShellTapGuardOnTheProgram` starts this executable for them.
class ShellTapGuard : public ProgramSession {
protected:
    void stopTheProgramWhileAKeyArrives() {
        auto &program = startAndWait();
        ASSERT_TRUE(
            waitFor([&] { return enabledTapPointsOf(program.pid()).contains(hidTap); }, programTimeout));
        {
            TestSupport::FrozenProcess stopped(program.pid());
            control({"key", "press", std::to_string(KeyCode::H)});
            ASSERT_TRUE(waitFor(
                [&] {
                    return !TestSupport::tapTimeouts(root(), TestSupport::programBundleIdentifier()).empty();
                },
                programTimeout));
        }
        control({"quit", std::to_string(program.pid())});
        EXPECT_TRUE(endsCleanly(program));
    }
};

TEST_F(ShellTapGuard, DISABLED_TheProgramIsStoppedWhileAKeyArrives) {
    stopTheProgramWhileAKeyArrives();
}

TEST_F(ShellTapGuard, DISABLED_TheProgramIsStoppedWhileAKeyArrivesAsTheTestMeansTo) {
    expectProgramTapTimeout();
    stopTheProgramWhileAKeyArrives();
}

TEST(ShellTapGuardOnTheProgram, FailsATestDuringWhichTheProgramsTapWasSwitchedOff) {
    TestSupport::expectTheGuardToFail(
        "ShellTapGuard.DISABLED_TheProgramIsStoppedWhileAKeyArrives",
        "ShellTapGuard.DISABLED_TheProgramIsStoppedWhileAKeyArrivesAsTheTestMeansTo");
}

} // namespace

} // namespace TapGuardTests
