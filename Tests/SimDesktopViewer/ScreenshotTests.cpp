// The viewer's screenshot of an arrangement too large for one picture: refused with its size before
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

} // namespace
