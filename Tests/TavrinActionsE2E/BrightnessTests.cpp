// Brightness of the external display under the pointer, through the DDC tool the program's own
// bundle carries: the program's side here acts for the session's Tavrin.app.
#include "ActionSession.h"

#include <gtest/gtest.h>

#include <filesystem>

using Domvel::Action;
using Json = nlohmann::json;

namespace {

// Ties the configured display to the control commands that set and read its luminance, so both
// must use this one value.
constexpr auto externalUuid = "5A1B3C4D-0000-4000-8000-00000000000B";

class BrightnessSession : public ActionSession {
protected:
    // Only the display list is replaced. The built-in display covers x 0 to 1440 and the external
    // one 1440 to 3360.
    Json sessionConfiguration() const override {
        Json c = ActionSession::sessionConfiguration();
        c["displays"] = Json::array({{{"frame", {0, 0, 1440, 900}},
                                      {"scale", 1},
                                      {"builtIn", true},
                                      {"displayId", 1},
                                      {"uuid", "37D8832A-2D66-02CA-B9F7-8F30A301B230"}},
                                     {{"frame", {1440, 0, 1920, 1080}},
                                      {"scale", 1},
                                      {"builtIn", false},
                                      {"displayId", 2},
                                      {"uuid", externalUuid}}});
        return c;
    }
    Platform::Simulated::DesktopClient::Options programOptions() const override {
        auto options = ActionSession::programOptions();
        // Makes the program's side appear to run from inside the bundle, which is how the runner
        // comes to look for the tool in that bundle's resources.
        options.executable = bundle() / "Contents" / "MacOS" / "Tavrin";
        return options;
    }

    std::filesystem::path bundle() const { return root() / "Applications" / "Tavrin.app"; }
    // Asks the simulated desktop rather than the runner, so the check does not depend on the code
    // under test.
    long luminance() { return control({"ddc", "get", externalUuid})["value"].get<long>(); }
};

TEST_F(BrightnessSession, StepsTheExternalDisplayUnderThePointerAndReadsItBack) {
    const pid_t fixture = startFixture();
    // A maximum of 100 makes one step 5, so the value goes 50, 55, 50, 45.
    control({"ddc", "state", externalUuid, "50", "100"});
    // x 2000 falls on the external display.
    control({"mouse", "move", "2000", "400"});

    run(Action::brightnessUp, fixture);
    EXPECT_EQ(luminance(), 55);
    run(Action::brightnessDown, fixture);
    run(Action::brightnessDown, fixture);
    EXPECT_EQ(luminance(), 45);

    // A build without the tool says so and changes nothing.
    std::filesystem::remove(bundle() / "Contents" / "Resources" / "m1ddc");
    // The tool was deleted from the session's own copy of the bundle after it had already worked,
    // so the runner has to look for it again at each action.
    EXPECT_EQ(failureOf(Action::brightnessUp, fixture),
              "此构建未包含外屏亮度组件，请使用 Apple Silicon 打包版本");
    EXPECT_EQ(luminance(), 45);
}

} // namespace
