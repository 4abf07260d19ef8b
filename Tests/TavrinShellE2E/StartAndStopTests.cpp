#include "ProgramSession.h"

#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;

class ShellProgram : public ProgramSession {};

// By the time the window shows, every tap the preferences allow runs: the keyboard tap at the
// head of the HID list and the wheel tap at the session level. The window is centred, and the
// status item and the main menu are there.
TEST_F(ShellProgram, APlainStartInstallsEveryAllowedTapBeforeItsWindowShows) {
    auto &program = launchProgram();
    std::optional<Json> window;
    ASSERT_TRUE(waitFor([&] { return (window = mainWindow(program.pid())).has_value(); }, programTimeout))
        << program.standardError();
    const Json taps = tapsOf(program.pid());
    ASSERT_EQ(taps.size(), 2u) << taps.dump();
    EXPECT_EQ(control({"taps"}).at(0)["tappingProcess"], program.pid());
    EXPECT_EQ(taps[0]["tapPoint"], 0); // HID
    EXPECT_EQ(taps[1]["tapPoint"], 1); // session: the wheel
    EXPECT_TRUE(taps[0]["enabled"] && taps[1]["enabled"]);

    const auto frame = (*window)["frame"];
    EXPECT_EQ(frame[2], 1140.0);
    EXPECT_EQ(frame[3], 820.0);
    const Json display = control({"displays"}).at(0)["frame"];
    EXPECT_EQ(frame[0].get<double>(), (display[2].get<double>() - 1140.0) / 2);

    const Json items = statusItemsOf(program.pid());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["label"], "Tavrin");
    EXPECT_EQ(items[0]["template"], true);
    EXPECT_EQ(items[0]["imagePixels"], Json::array({20, 20}));
    EXPECT_EQ(control({"menubar"})["titles"], Json::array({"Tavrin", "编辑", "窗口"}));
    EXPECT_TRUE(waitFor([&] { return capsRemapped(); }));
    EXPECT_TRUE(
        waitFor([&] { return std::filesystem::exists(dataFolder() / "tavrin.json"); }, programTimeout));
}

// However the program is asked to end, it stops its engines and gives the user's own Caps Lock
// mapping back; also with an option that names a verification which never built the engines
// differently (the engines were built, so they are stopped).
// On the session's default display the window's full size does not fit between the menu bar and
// the Dock: the window is shrunk into that area, none of it under the Dock or the menu bar.
class ShellOnTheDefaultDisplay : public ProgramSession {
protected:
    Json sessionConfiguration() const override { return SimDesktopSession::sessionConfiguration(); }
};

TEST_F(ShellOnTheDefaultDisplay, TheWindowLiesInsideTheVisibleFrame) {
    auto &program = launchProgram();
    std::optional<Json> window;
    ASSERT_TRUE(waitFor([&] { return (window = mainWindow(program.pid())).has_value(); }, programTimeout))
        << program.standardError();
    const Json visible = control({"displays"}).at(0)["cgVisibleFrame"];
    ASSERT_LT(visible[3].get<double>(), 820.0) << "a display where the full size does not fit";
    const Json frame = (*window)["frame"];
    EXPECT_GE(frame[0].get<double>(), visible[0].get<double>());
    EXPECT_GE(frame[1].get<double>(), visible[1].get<double>());
    EXPECT_LE(frame[0].get<double>() + frame[2].get<double>(),
              visible[0].get<double>() + visible[2].get<double>());
    EXPECT_LE(frame[1].get<double>() + frame[3].get<double>(),
              visible[1].get<double>() + visible[3].get<double>())
        << frame.dump() << " in " << visible.dump();
    EXPECT_EQ(frame[2], 1140.0) << "the width still fits";
}

TEST_F(ShellProgram, EndingGivesTheUsersCapsLockMappingBack) {
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        bool bySignal;
    };
    for (const auto &c :
         std::vector<Case>{{"quit request", {}, false},
                           {"SIGTERM", {}, true},
                           {"switcher activation check", {"--verify-app-switcher-activation"}, false}}) {
        SCOPED_TRACE(c.name);
        control({"hid", "mapping", userMapping});
        auto &program = launchProgram(c.arguments);
        ASSERT_TRUE(waitFor([&] { return capsRemapped(); }, programTimeout)) << program.standardError();
        ASSERT_TRUE(waitFor([&] { return mainWindow(program.pid()).has_value(); }, programTimeout));
        if (c.bySignal)
            ::kill(program.pid(), SIGTERM);
        else
            control({"quit", std::to_string(program.pid())});
        EXPECT_TRUE(endsCleanly(program)) << program.standardError();
        EXPECT_EQ(capsMapping(), Json::parse(userMapping));
        EXPECT_TRUE(tapsOf(program.pid()).empty());
        EXPECT_FALSE(std::filesystem::exists(dataFolder() / "caps-recovery.json"));
    }
}

} // namespace
