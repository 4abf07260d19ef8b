// The fixtures that play other programs of the system: the standalone switcher, another keyboard
// remapper's tap, an application with a password field.
#include "Support/FixtureAppsSession.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"

#include "SimDesktop/Client/Client.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>

using TestSupport::waitFor;

using Json = nlohmann::json;

namespace {

class SystemFixtures : public TestSupport::FixtureAppsSession {};

// Opened as a new instance without activation, it runs under a standalone switcher identifier
// with its localized name and leaves the front alone; a forced termination ends it.
TEST_F(SystemFixtures, ConflictFixtureRunsAsTheStandaloneSwitcherUntilKilled) {
    const pid_t before = frontPid();
    const pid_t pid = launch(SimDesktopFixtures::conflictFixture, false, true);
    const auto &known = SimDesktopFixtures::switcherConflictIdentifiers;
    EXPECT_NE(std::find(known.begin(), known.end(), SimDesktopFixtures::conflictFixture), known.end());
    auto app = program().client().app(pid);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleId, SimDesktopFixtures::conflictFixture);
    EXPECT_EQ(app->localizedName, "Fenrask");
    EXPECT_EQ(frontPid(), before);

    const pid_t second = launch(SimDesktopFixtures::conflictFixture, false, true);
    EXPECT_NE(second, pid) << "a new instance is asked for";

    ASSERT_TRUE(program().client().forceTerminate(pid));
    EXPECT_TRUE(waitFor([&] { return !running(pid); }));
    EXPECT_TRUE(running(second));
}

// Its tap sits at the head of the HID list, for key events, active or listen-only, and sees the
// keys that pass.
TEST_F(SystemFixtures, ForeignTapFixtureInstallsItsTapAtTheHead) {
    for (const bool listenOnly : {false, true}) {
        SCOPED_TRACE(listenOnly ? "listen-only" : "active");
        std::vector<std::string> arguments = {output().string()};
        if (listenOnly)
            arguments.push_back("--listen-only");
        const pid_t pid = launch(SimDesktopFixtures::foreignTapFixture, false, true, arguments);
        const Json head = control({"taps"}).at(0);
        EXPECT_EQ(head["tappingProcess"], pid);
        EXPECT_EQ(head["tapPoint"], 0);
        EXPECT_EQ(head["options"], listenOnly ? 1 : 0);
        EXPECT_EQ(head["eventsOfInterest"], 0x1C00);
        EXPECT_EQ(head["enabled"], true);

        control({"key", "press", "0"});
        EXPECT_TRUE(waitForOutput("foreign-tap-state.json", [&](const Json &s) {
            return s["listenOnly"] == listenOnly && s["received"] == 2;
        }));
        ASSERT_TRUE(program().client().terminate(pid));
        ASSERT_TRUE(waitFor([&] { return !running(pid); }));
    }
}

// Secure keyboard entry is on while its password field has the focus in the active application.
TEST_F(SystemFixtures, PasswordFieldFixtureHoldsSecureInputWhileActive) {
    auto secure = [&] { return control({"secure-input"})["enabled"] == true; };
    EXPECT_FALSE(secure());
    const pid_t pid = launch(SimDesktopFixtures::passwordFieldFixture);
    EXPECT_TRUE(waitFor(secure));

    const pid_t other = launch(SimDesktopFixtures::conflictFixture);
    ASSERT_TRUE(waitFor([&] { return frontPid() == other; }));
    EXPECT_TRUE(waitFor([&] { return !secure(); }));

    control({"activate", std::to_string(pid)});
    EXPECT_TRUE(waitFor(secure));

    ASSERT_TRUE(program().client().terminate(pid));
    ASSERT_TRUE(waitFor([&] { return !running(pid); }));
    EXPECT_FALSE(secure());
}

} // namespace
