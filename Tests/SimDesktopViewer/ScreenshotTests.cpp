// The viewer's screenshot as a person takes it: from a session program or a bare shell without a
// word on standard error, and an arrangement too large for one picture refused with its size before
// anything is painted, never blamed on the file.
#include "Support/SimDesktopSession.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

class Screenshot : public TestSupport::SimDesktopSession {};

TEST_F(Screenshot, AnArrangementTooLargeForOnePictureIsRefusedWithItsSize) {
    const struct {
        std::vector<std::string> display;
        std::string scale;
        std::string says;
    } cases[] = {
        {{"1000000", "0", "800", "600"}, "1", "1000800x900 points"},
        {{"1440", "0", "16384", "16384"}, "2", "17824x16384 points"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> add = {"display", "add"};
        add.insert(add.end(), c.display.begin(), c.display.end());
        const auto id = std::to_string(control(add).back()["displayId"].get<int>());
        const auto file = root() / "screen.png";
        auto &viewer = start(SIMDESK_VIEWER, {"--screenshot", file.string(), "--scale", c.scale});
        const auto status = viewer.wait(TestSupport::programTimeout);
        ASSERT_TRUE(status && WIFEXITED(*status)) << c.says;
        EXPECT_EQ(WEXITSTATUS(*status), 1) << c.says;
        const std::string said = viewer.standardError();
        EXPECT_NE(said.find(c.says + ", too large for one picture"), std::string::npos) << said;
        EXPECT_EQ(said.find("QPainter"), std::string::npos) << said;
        EXPECT_EQ(said.find("could not write"), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(file));
        control({"display", "remove", id});
    }
}

// Qt warns on every start without a runtime folder; programs of the session get the session's, and
// the tool run from a shell without one writes its picture just as quietly.
TEST_F(Screenshot, SessionProgramsAndABareShellTakeItWithoutAWarning) {
    const auto file = root() / "screen.png";
    auto &program = start(SIMDESK_VIEWER, {"--screenshot", file.string()});
    TestSupport::SessionProcess shell(SIMDESK_TOOL, {"screenshot", (root() / "shell.png").string()},
                                      {"PATH=/usr/bin:/bin", "SIMDESK_SOCKET=" + server().socketPath()});
    for (auto *process : {&program, &shell}) {
        const auto status = process->wait(TestSupport::programTimeout);
        EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        EXPECT_EQ(process->standardError(), "");
    }
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(root() / "shell.png"));
}

} // namespace
