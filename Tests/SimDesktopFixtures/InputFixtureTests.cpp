#include "Support/FixtureAppsSession.h"

#include "SimDesktop/Fixtures/FixtureIdentifiers.h"

#include "SimDesktop/Client/Client.h"
#include "Support/WaitFor.h"
#include "SystemValues/EventConstants.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

using TestSupport::waitFor;

using Json = nlohmann::json;

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace InputFixtureTests {

namespace {

constexpr auto stateFile = "state.json";

class InputFixture : public TestSupport::FixtureAppsSession {
protected:
    // Started as the checks start it: the executable, the output folder its only argument.
    pid_t start() {
        auto &process = FixtureAppsSession::start(inRoot(SimDesktopFixtures::inputFixtureExecutable),
                                                  {output().string()});
        EXPECT_TRUE(waitForOutput(stateFile, [](const Json &s) { return s.contains("commandNonce"); }));
        EXPECT_TRUE(waitFor([&] { return frontPid() == process.pid(); }));
        return process.pid();
    }

    // Writes a command and waits until the fixture published its nonce.
    Json command(Json payload) {
        const std::string nonce = "5A4C1E2B-0F3D-4C6A-9B7E-" + std::to_string(100000000000 + ++commands_);
        payload["nonce"] = nonce;
        writeAtomically("command.json", payload.dump());
        EXPECT_TRUE(waitForOutput(stateFile, [&](const Json &s) { return s["commandNonce"] == nonce; }));
        return read(stateFile);
    }

    // Key down and up through the hardware path, with modifier keys held around it.
    void press(int code, const std::vector<int> &modifiers = {}) {
        for (int m : modifiers)
            control({"key", "down", std::to_string(m)});
        control({"key", "press", std::to_string(code)});
        for (int m : modifiers)
            control({"key", "up", std::to_string(m)});
    }

    Json keyDowns() {
        Json downs = Json::array();
        for (const auto &e : read(stateFile).value("events", Json::array()))
            if (e.value("type", 0) == 10)
                downs.push_back(e);
        return downs;
    }

    int commands_ = 0;
};

// Every key is present from the first state on, whatever happened.
TEST_F(InputFixture, PublishesEveryKeyFromTheStart) {
    start();
    const Json s = read(stateFile);
    for (const char *key : {"commandNonce", "selection", "length", "text", "scroll", "scrollX", "visible",
                            "minimized", "x", "y", "menuRequests", "closeRequests", "events"})
        EXPECT_TRUE(s.contains(key)) << key;
    EXPECT_EQ(s["visible"], true);
}

// A command is applied once by its nonce; the caret moves through the multi-line text by the
// arrow keys, as the run-time check expects.
TEST_F(InputFixture, AppliesCommandsAndMovesTheCaretByArrowKeys) {
    start();
    Json s = command({{"selection", 5}, {"scroll", 0}, {"scrollX", 0}});
    EXPECT_EQ(s["text"], "abcdefghij");
    EXPECT_EQ(s["selection"], 5);
    press(123);
    EXPECT_TRUE(waitForOutput(stateFile, [](const Json &s) { return s["selection"] == 4; }));

    const struct {
        int key;
        std::vector<int> modifiers;
        int selection;
        int length;
    } cases[] = {{123, {}, 8, 0}, {125, {}, 15, 0}, {126, {}, 3, 0}, {124, {}, 10, 0}, {124, {56}, 10, 1}};
    for (const auto &c : cases) {
        s = command({{"selection", 9}, {"scroll", 0}, {"scrollX", 0}});
        ASSERT_EQ(s["selection"], 9);
        EXPECT_EQ(s["events"], Json::array()) << "a command empties the events";
        press(c.key, c.modifiers);
        EXPECT_TRUE(waitForOutput(stateFile, [&](const Json &s) { return s["selection"] == c.selection; }))
            << c.key;
        EXPECT_TRUE(waitForOutput(stateFile, [&](const Json &s) { return s["length"] == c.length; }))
            << c.key;
        Json expected = {{"type", 10}, {"key", c.key}};
        if (!c.modifiers.empty())
            expected["flags"] = SystemValues::EventFlag::Shift;
        EXPECT_EQ(keyDowns().back(), expected);
    }
}

// A wheel step at window + (250, 250) moves the area away from its offset as the sign says, by the
// same amount every time; a continuous 30-point step is reported as it came.
TEST_F(InputFixture, WheelStepsMoveTheScrollAreaDeterministically) {
    start();
    const Json s = command({{"selection", 9}, {"scroll", 800}, {"scrollX", 300}});
    control({"pointer", std::to_string(s["x"].get<double>() - 240 + 250),
             std::to_string(s["y"].get<double>() - 160 + 250)});
    const struct {
        std::vector<std::string> step;
        const char *axis;
        double moved;
    } cases[] = {{{"lines", "3"}, "scroll", 680},
                 {{"lines", "-3"}, "scroll", 920},
                 {{"lines", "0", "3"}, "scrollX", 180},
                 {{"lines", "0", "-3"}, "scrollX", 420}};
    for (const auto &c : cases) {
        command({{"selection", 9}, {"scroll", 800}, {"scrollX", 300}});
        std::vector<std::string> argv = {"scroll"};
        argv.insert(argv.end(), c.step.begin(), c.step.end());
        control(argv);
        EXPECT_TRUE(waitForOutput(stateFile, [&](const Json &s) { return s[c.axis] == c.moved; }))
            << c.step[1];
    }

    command({{"selection", 9}, {"scroll", 800}, {"scrollX", 0}});
    control({"scroll", "pixels", "30"});
    // The fixture hears the event before its area takes it: a state may show one without the other.
    EXPECT_TRUE(waitForOutput(stateFile, [](const Json &s) { return s["scroll"] == 770; }));
    EXPECT_EQ(read(stateFile)["events"], Json::array({{{"type", 22}, {"y", 30}}}));
}

// Clicks reach the text: a plain right click opens its context menu once, Escape closes it, and a
// left click places the caret.
TEST_F(InputFixture, RightClickOpensTheContextMenuAndEscapeClosesIt) {
    const pid_t pid = start();
    const Json s = command({{"selection", 5}});
    control({"pointer", std::to_string(s["x"].get<double>()), std::to_string(s["y"].get<double>())});
    control({"mouse", "click", "right"});
    ASSERT_TRUE(waitForOutput(stateFile, [](const Json &s) { return s["menuRequests"] == 1; }));
    auto popups = [&] {
        int n = 0;
        for (const auto &w : program().client().windows(pid))
            n += w.level == 101 && w.visible;
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return popups() == 1; }));
    press(53);
    EXPECT_TRUE(waitFor([&] { return popups() == 0; }));
    EXPECT_EQ(read(stateFile)["menuRequests"], 1);

    // The text starts at the window's top-left; a click at its far left puts the caret first.
    control(
        {"pointer", std::to_string(s["x"].get<double>() - 236), std::to_string(s["y"].get<double>() - 150)});
    control({"mouse", "click", "left"});
    EXPECT_TRUE(waitForOutput(stateFile, [](const Json &s) { return s["selection"] == 0; }));
}

// Command-W posted to its pid closes the window with one close request; the next command shows it.
TEST_F(InputFixture, CommandWClosesTheWindowOnce) {
    const pid_t pid = start();
    command({{"selection", 5}});
    for (bool down : {true, false}) {
        auto key = SimDesktop::Event::keyboard(13, down); // W
        key.flags = SystemValues::EventFlag::Command;
        program().client().post(SimDesktop::PostTarget::Pid, key, pid);
    }
    ASSERT_TRUE(waitForOutput(stateFile, [](const Json &s) { return s["closeRequests"] == 1; }));
    EXPECT_EQ(read(stateFile)["visible"], false);
    EXPECT_TRUE(running(pid)) << "closing the window does not end the application";

    // A Dock-tile click reopens the closed window.
    control({"dock", "click", std::string(SimDesktopFixtures::inputFixture)});
    EXPECT_TRUE(waitForOutput(stateFile, [](const Json &s) { return s["visible"] == true; }));
    const Json s = command({{"selection", 5}});
    EXPECT_EQ(s["closeRequests"], 0);
}

// The checks end it with a termination request: it exits cleanly, its state written last.
TEST_F(InputFixture, EndsCleanlyOnSigterm) {
    auto &process =
        FixtureAppsSession::start(inRoot(SimDesktopFixtures::inputFixtureExecutable), {output().string()});
    ASSERT_TRUE(waitForOutput(stateFile, [](const Json &s) { return s.contains("commandNonce"); }));
    ASSERT_EQ(::kill(process.pid(), SIGTERM), 0);
    const auto status = process.wait(TestSupport::programTimeout);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << process.standardError();
    EXPECT_TRUE(read(stateFile).contains("events"));
}

// Without an output folder it cannot report, and says so instead of running blind.
TEST_F(InputFixture, RefusesAMissingOutputFolder) {
    auto &process = FixtureAppsSession::start(inRoot(SimDesktopFixtures::inputFixtureExecutable),
                                              {(output() / "missing").string()});
    const auto status = process.wait(TestSupport::programTimeout);
    ASSERT_TRUE(status);
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_NE(process.standardError().find("is not a folder"), std::string::npos);
}

} // namespace

} // namespace InputFixtureTests
