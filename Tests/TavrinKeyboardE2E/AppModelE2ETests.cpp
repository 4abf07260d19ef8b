/*
 * Runs the keyboard model against a private desktop session in which this test process is itself
 * the application whose trust is granted and revoked. The single test writes a configuration file,
 * builds the model from it while untrusted, then grants trust and times how soon the tap listens.
 */
#include "Support/FixtureAppsSession.h"
#include "Support/WaitFor.h"

#include "LunketCore/ConfigurationFile.h"
#include "Tavrin/Keyboard/AppModel.h"

#include <gtest/gtest.h>

#include <unistd.h>

using Tavrin::AppModel;
namespace KeyCode = SystemValues::KeyCode;
namespace Flag = SystemValues::EventFlag;

namespace {

class KeyboardModel : public TestSupport::FixtureAppsSession {};

// The model reads the file named by --config, pushes its rules, and the 2 s permission check
// installs the tap within one tick of trust being granted.
TEST_F(KeyboardModel, ReadsItsFileAndInstallsTheTapOnceTrusted) {
    const auto file = root() / "private" / "tmp" / "keyboard.json";
    LunketCore::Configuration configuration;
    configuration.rules.emplace_back(Base::Uuid::random(), "mine", std::nullopt,
                                     LunketCore::Shortcut(KeyCode::B, Flag::Control, "B"),
                                     LunketCore::Shortcut(KeyCode::Escape, 0, "⎋"), true, std::nullopt);
    LunketCore::ConfigurationFile(file).write(configuration);
    const auto pid = std::to_string(::getpid());
    // Trust goes before the model is built, so the untrusted expectations below cannot meet a tap
    // installed at construction.
    control({"trust", "revoke", pid});

    AppModel model(program(), Tavrin::LaunchOptions({"tavrin", "--config", file.string()}));
    EXPECT_FALSE(model.trusted());
    EXPECT_FALSE(model.listening());
    EXPECT_EQ(model.configuration().rules.front().name, "mine");
    EXPECT_EQ(model.keyboard().inspectEngine([](const auto &e) { return e.rules().front().name; }), "mine");

    const auto granted = std::chrono::steady_clock::now();
    control({"trust", "grant", pid});
    EXPECT_TRUE(TestSupport::waitFor([&] { return model.listening(); }, std::chrono::seconds(4)));
    // The limit is one health period plus 500 ms of slack. With a 2 s period, a tap that appears
    // after 3 s passes the 4 s wait above but fails here.
    EXPECT_LE(std::chrono::steady_clock::now() - granted,
              std::chrono::milliseconds(AppModel::healthPeriodMs + 500));
    EXPECT_TRUE(model.trusted());
    model.stop();
}

} // namespace
