#include "VerificationSession.h"

#include <gtest/gtest.h>

namespace {

// The Dock-icon audit as the program offers it: only in isolated mode, over the program's own
// appearance model and icon.
class DockIcon : public VerificationSession {
protected:
    Outcome runProgram(const std::vector<std::string> &arguments) {
        return finish(start(inRoot("Applications/Tavrin.app/Contents/MacOS/Tavrin"), arguments,
                            {{"TAVRIN_VERIFY_OUT", output().string()}}));
    }
};

// The program's icon passes the bounds check for the three palettes, its evidence lands in the
// verification folder, and the user's stored palette is never touched.
TEST_F(DockIcon, TheProgramsIconPassesTheAuditInIsolatedMode) {
    const auto outcome = runProgram({"--verify", "--verify-dock-icon"});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    std::vector<std::string> expected;
    for (const char *palette : {"terracotta", "ocean", "violet"}) {
        expected.push_back("SCREENSHOT: " + (output() / ("dock-" + std::string(palette) + ".png")).string());
        EXPECT_GT(std::filesystem::file_size(output() / ("runtime-" + std::string(palette) + ".png")), 0u)
            << palette;
    }
    expected.push_back("VERIFY PASS: live Dock icon bounds 100,100–924,924 for three accent palettes");
    EXPECT_EQ(outcome.lines, expected);
    EXPECT_ANY_THROW(control({"defaults", "read", "com.orvane.tavrin", "appearance.accentPalette"}));
    expectUserFilesUntouched();
}

} // namespace
