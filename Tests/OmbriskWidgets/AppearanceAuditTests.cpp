#include "Ombrisk/Widgets/NativeAppearanceAudit.h"

#include "Base/Json.h"
#include "Support/FinishTask.h"
#include "Support/TemporaryFolder.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using Ombrisk::NativeAppearanceAudit;
namespace fs = std::filesystem;

// The audit over a window system of its own: an application appearance, windows that take it
// unless told not to, a capture of 40 × 30 pixels and no status menu.
class AppearanceAudit : public ::testing::Test {
protected:
    NativeAppearanceAudit::Desktop desktop() {
        NativeAppearanceAudit::Desktop d;
        d.setAppearance = [this](std::optional<bool> dark) { appearance = dark; };
        d.appearance = [this] { return appearance; };
        d.showsDark = [this](const QWidget &window) {
            return window.property("stubborn").toBool() ? false : appearance.value_or(false);
        };
        d.capture = [](QWidget &) {
            QImage image(40, 30, QImage::Format_ARGB32);
            image.fill(Qt::gray);
            return image;
        };
        return d;
    }
    NativeAppearanceAudit::Scene scene(const std::string &name, bool stubborn = false) {
        return {name, [this, name, stubborn]() -> QCoro::Task<QWidget *> {
                    shown.push_back(name);
                    window.setProperty("stubborn", stubborn);
                    co_return &window;
                }};
    }
    int run(std::vector<NativeAppearanceAudit::Scene> scenes) {
        return TestSupport::finish(
            NativeAppearanceAudit::run(std::move(scenes), folder().string(), desktop(), out, err));
    }
    fs::path folder() const { return temporary.path() / "evidence"; }
    Base::Json::Value summary() const {
        std::ifstream file(folder() / "summary.json");
        std::stringstream bytes;
        bytes << file.rdbuf();
        return Base::Json::parse(bytes.str());
    }

    TestSupport::TemporaryFolder temporary;
    std::optional<bool> appearance = true; // the user's own choice, put back at the end
    QWidget window;
    std::vector<std::string> shown;
    std::ostringstream out, err;
};

// Every scene in light, dark and light again; the report lists the captures in order and the
// application's appearance is the user's again.
TEST_F(AppearanceAudit, ShowsEverySceneInTheThreeAppearancesAndReportsThem) {
    EXPECT_EQ(run({scene("keyboard"), NativeAppearanceAudit::errorScene()}), 0) << err.str();
    EXPECT_EQ(shown, (std::vector<std::string>{"keyboard", "keyboard", "keyboard"}));
    const auto report = summary();
    EXPECT_EQ(report["status"], "passed");
    EXPECT_EQ(report["error"], "");
    ASSERT_EQ(report["captures"].size(), 6u);
    const char *expected[][2] = {{"keyboard", "light"},          {"error-dialog", "light"},
                                 {"keyboard", "dark"},           {"error-dialog", "dark"},
                                 {"keyboard", "light-restored"}, {"error-dialog", "light-restored"}};
    for (std::size_t i = 0; i < 6; ++i) {
        const auto &record = report["captures"][i];
        EXPECT_EQ(record["scene"], expected[i][0]);
        EXPECT_EQ(record["scheme"], expected[i][1]);
        EXPECT_EQ(record["width"], 40);
        EXPECT_EQ(record["screenshot"],
                  (folder() / (std::string(expected[i][0]) + "-" + expected[i][1] + ".png")).string());
        EXPECT_TRUE(fs::exists(record["screenshot"].get<std::string>()));
    }
    EXPECT_EQ(appearance, std::optional(true));
}

// A window that keeps its light look fails the dark pass: the captures made before it (both light
// ones and the plain scene's dark one) stay in the report; one failure line, status 1, the user's
// appearance back.
TEST_F(AppearanceAudit, AWindowThatDoesNotTakeTheAppearanceFailsWithItsName) {
    EXPECT_EQ(run({scene("plain"), scene("stubborn", true)}), 1);
    EXPECT_EQ(err.str(), "Appearance audit failed: Appearance did not update: stubborn\n");
    const auto report = summary();
    EXPECT_EQ(report["status"], "failed");
    EXPECT_EQ(report["error"], "Appearance did not update: stubborn");
    EXPECT_EQ(report["captures"].size(), 3u);
    EXPECT_EQ(appearance, std::optional(true));
}

// Two scenes of one name would write each other's captures: refused before anything shows.
TEST_F(AppearanceAudit, RefusesTwoScenesOfOneName) {
    EXPECT_EQ(run({scene("keyboard"), scene("mouse"), scene("keyboard")}), 1);
    EXPECT_EQ(err.str(), "Appearance audit failed: the scene name \"keyboard\" is used twice\n");
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(fs::exists(folder()));
}

} // namespace
