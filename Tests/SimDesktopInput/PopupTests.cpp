// Popups across processes: a Qt context menu in one program holds the session's grab, so keys and a
// press anywhere reach it first, and the dismissing press acts on nothing else.

#include "Support/CommandLoopSession.h"

#include "SimDesktop/Protocol/Messages.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using TestSupport::waitFor;

using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

// Each Program is a fixture process that answers JSON commands and keeps a log of its events.
// Tests inject input through the session and compare two views: what the program says of its menu
// and log, and what the session says of grabs, deliveries and the front application.
class Popups : public TestSupport::CommandLoopSession {
protected:
    struct Program {
        TestSupport::SessionProcess *process = nullptr;
        std::uint32_t window = 0;
        Json ask(const Json &command) const { return CommandLoopSession::ask(*process, command); }
        Json state() const { return CommandLoopSession::state(*process); }
        bool until(const std::function<bool(const Json &)> &probe) const {
            return waitForState(*process, probe, 5s);
        }
        std::size_t count(const std::string &key) const {
            // Copied first, so that begin and end come from one reply; a state asked for twice
            // could differ and the temporary would be gone.
            const Json log = state()["log"];
            return std::count_if(log.begin(), log.end(), [&](const Json &e) { return e.contains(key); });
        }
        std::size_t leftPresses() const {
            const Json log = state()["log"];
            return std::count_if(log.begin(), log.end(),
                                 [](const Json &e) { return e.value("press", 0) == 1; });
        }
    };

    Program launch(const Json &frame) {
        Program program{&launchFixture(SIMDESK_POPUP_FIXTURE), 0};
        program.window = program.ask({{"cmd", "window"}, {"frame", frame}})["winId"].get<std::uint32_t>();
        program.ask({{"cmd", "sync"}});
        return program;
    }
    void click(const std::string &button, int x, int y) {
        // The click has no position of its own; it lands where the pointer was moved.
        control({"mouse", "move", std::to_string(x), std::to_string(y)});
        control({"mouse", "click", button});
    }
    // Opens A's context menu with a right click at (200, 200) and waits until it is up and grabbing.
    void openMenu(const Program &a) {
        // (200, 200) must lie in A's window: a frame of {100, 120, 400, 300} covers x 100 to 500
        // and y 120 to 420.
        click("right", 200, 200);
        ASSERT_TRUE(a.until([](const Json &s) { return s["menuVisible"] == true; }));
        // The program's menu and the session's grab are separate states, so both are awaited
        // before a test goes on.
        ASSERT_TRUE(waitFor([&] { return control({"grabs"}).contains("mouse"); }));
        EXPECT_EQ(control({"grabs"})["mouse"]["ownerPid"], a.process->pid());
    }
    static bool closed(const Json &s) { return s["menuVisible"] == false && s["popup"] == false; }
};

TEST_F(Popups, EscapePostedAtHidClosesTheContextMenuOfTheFrontProgram) {
    const Program a = launch({100, 120, 400, 300});
    control({"activate", std::to_string(a.process->pid())});
    openMenu(a);

    SimDesktop::Client::Options options;
    options.socketPath = server().socketPath();
    options.autoStart = false;
    SimDesktop::Client poster(options);
    // The poster is a separate connection, so the key has to find the menu through the session.
    poster.post(SimDesktop::PostTarget::HID, SimDesktop::Event::keyboard(53, true));
    poster.post(SimDesktop::PostTarget::HID, SimDesktop::Event::keyboard(53, false));
    ASSERT_TRUE(a.until(closed));
    // The menu closed without choosing an entry.
    EXPECT_EQ(a.count("triggered"), 0u);
    EXPECT_TRUE(waitFor([&] { return control({"grabs"}).empty(); })) << "closing the menu releases the grab";
}

TEST_F(Popups, AClickInAnotherProgramClosesTheMenuAndActsOnNothingElse) {
    const Program a = launch({100, 120, 400, 300});
    const Program b = launch({700, 120, 400, 300});
    control({"activate", std::to_string(a.process->pid())});
    control({"log", "deliveries", "on"});

    openMenu(a);
    // (800, 300) lies in B's window, which covers x 700 to 1100 and y 120 to 420, and outside A's.
    click("left", 800, 300);
    ASSERT_TRUE(a.until(closed)) << "a click in another program closes the menu";
    EXPECT_EQ(b.leftPresses(), 0u) << "the dismissing press reached the window below";
    EXPECT_TRUE(control({"deliveries", std::to_string(b.process->pid())}).empty());
    EXPECT_EQ(control({"front"})["pid"], a.process->pid());

    // Within the program too: a press on its own window outside the menu only closes the menu.
    openMenu(a);
    // Inside A's window, which ends at (500, 420), but away from the menu opened at (200, 200).
    click("left", 450, 380);
    ASSERT_TRUE(a.until(closed));
    EXPECT_EQ(a.leftPresses(), 0u) << "the dismissing press was replayed to the window below";
    EXPECT_EQ(a.count("triggered"), 0u);

    // With the menu gone, clicks act again.
    click("left", 800, 300);
    // The same point as the dismissing click, which left B's log without a press; this time the
    // click arrives and brings B forward.
    EXPECT_TRUE(b.until([](const Json &s) { return !s["log"].empty(); }));
    EXPECT_EQ(control({"front"})["pid"], b.process->pid());
}

TEST_F(Popups, AnotherProgramComingForwardClosesTheMenu) {
    const Program a = launch({100, 120, 400, 300});
    const Program b = launch({700, 120, 400, 300});
    control({"activate", std::to_string(a.process->pid())});
    openMenu(a);
    control({"activate", std::to_string(b.process->pid())});
    ASSERT_TRUE(a.until(closed));
    // Checked at once, unlike after Escape: here the activation itself ends the grab, not the
    // closing menu.
    EXPECT_TRUE(control({"grabs"}).empty());
}

} // namespace
