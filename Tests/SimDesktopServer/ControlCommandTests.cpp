/*
 * Drives a live desktop session through its control commands and checks what is accepted, what is
 * refused and in which words. A test builds its own TestSession, sends word lists through `run`
 * and reads JSON back; a refusal comes as a ClientError, whose text `refusal` hands over for
 * searching. The checks on help and on tool mistakes go through the command-line tool in a shell
 * instead, and one test starts a ServerProcess directly to see it fail. Tests that follow key
 * events first wait for the Finder and then create their own front application, so that the keys
 * reach that one.
 */
#include "TestSession.h"

#include "Support/WaitFor.h"

#include "SystemValues/PropertyList.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <thread>

using Json = nlohmann::json;
using SimDesktop::ClientError;
using TestSupport::waitFor;

namespace {

// The status stays -1 unless the tool exited by itself, so a tool ended by a signal can't pass for
// one that returned a code.
struct ToolResult {
    int status = -1;
    std::string output; // standard output and error
};

// Each argument is put in single quotes so that the shell passes spaces, `<` and `*` through
// untouched. An argument must therefore hold no single quote itself. An empty `session` leaves
// `--session` out.
ToolResult tool(const std::vector<std::string> &args, const std::string &session) {
    std::string command =
        std::string(SIMDESK_TOOL_PATH) + (session.empty() ? "" : " --session '" + session + "'");
    for (const auto &a : args)
        command += " '" + a + "'";
    ToolResult r;
    // popen captures standard output only, so standard error is joined to it: the tool's
    // complaints are what most callers look for.
    FILE *pipe = ::popen((command + " 2>&1").c_str(), "r");
    std::array<char, 4096> buffer{};
    // Read until fread returns 0, before pclose: closing the pipe earlier could cut off what the
    // tool still has to write.
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        r.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not the exit code, so the code has to be taken out with
    // WEXITSTATUS, which only means something after a normal exit.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The message of the refusal `argv` gets, or "(accepted)".
std::string refusal(TestSession &s, const std::vector<std::string> &argv) {
    try {
        s.run(argv);
    } catch (const ClientError &e) {
        return e.what();
    }
    // This text contains none of the fragments the tests search for, so a command accepted by
    // mistake fails their checks. Exceptions other than ClientError pass through and fail the
    // test.
    return "(accepted)";
}

// Takes the first match in list order and returns 0 when `pid` owns no window; callers check for 0
// before using the id in a command.
std::uint32_t firstWindowOf(TestSession &s, pid_t pid) {
    for (const auto &w : s.run({"window", "list"}))
        if (w["ownerPid"] == pid)
            return w["windowId"].get<std::uint32_t>();
    return 0;
}

// The Finder stand-in comes up with the session and would take the front from a later app.
void waitForFinder(TestSession &s) {
    // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper only: the
    // failure is recorded and the calling test goes on.
    ASSERT_TRUE(
        waitFor([&] { return !s.control().apps("com.apple.finder").empty(); }, std::chrono::seconds(5)));
}

} // namespace

// Every number a command takes is read whole, finite and within its documented range; anything
// else is refused with a message naming the argument, and the session answers the next command
// at once (a count of a billion neither freezes the loop nor grows memory).
TEST(ControlCommands, NumbersOutOfRangeOrNotFiniteAreRefusedNamingTheArgument) {
    TestSession s;
    auto front = s.app("com.test.front");
    const std::string window = std::to_string(firstWindowOf(s, front->pid()));
    ASSERT_NE(window, "0");
    // Kept to compare after the loop: the refused moves must leave the pointer where it was.
    const Json pointer = s.run({"pointer"});
    // `named` is a fragment the refusal must contain. Some values would look valid if cut to 32
    // bits: 4294967296 would become 0, and 4294967297 would become 1, an id in use. Others, such
    // as "12abc", " 5" and "+5", start with or contain a number but are not one as a whole.
    const struct {
        std::vector<std::string> argv;
        std::string named;
    } cases[] = {
        {{"key", "press", "4294967296"}, "key code"},
        {{"key", "press", "0", "--repeats", "1000000000"}, "--repeats"},
        {{"key", "down", "-1"}, "key code"},
        {{"key", "hold", "0", "1e9"}, "seconds"},
        {{"mouse", "move", "nan", "nan"}, "x must"},
        {{"mouse", "move", "0", "inf"}, "y must"},
        {{"mouse", "move", "0", "12abc"}, "y must"},
        {{"pointer", "1e300", "0"}, "x must"},
        {{"scroll", "trackpad", "1", "--changes", "5000"}, "--changes"},
        {{"scroll", "lines", "99999999999"}, "dy"},
        {{"window", "move", window, "nan", "0"}, "x must"},
        {{"window", "resize", window, "1e12", "1e12"}, "width"},
        {{"display", "add", "0", "0", "1e9", "1e9"}, "width"},
        {{"display", "add", "0", "0", "800", "600", "--scale", "3"}, "--scale"},
        {{"config", "set", "menuBarHeight", "100000"}, "menuBarHeight"},
        {{"launch", "delay", "99999999"}, "delay"},
        {{"exit-delay", "com.test.front", "-5"}, "delay"},
        {{"tap", "fail-create", "*", "1e3"}, "count"},
        {{"tool", "fault", "hidutil", "exit", "--count", "999999999999"}, "--count"},
        {{"multitouch", "fail-port", "1e9"}, "the count"},
        {{"statusbar", "click", "99999999999999999999", "left"}, "the index"},
        {{"menubar", "click", "first"}, "the index"},
        {{"modifiers", "force", "-1"}, "the flags"},
        {{"panel", "answer", "alert", "-1"}, "the button index"},
        {{"hid", "manager", "fail-open", "0x1zz"}, "the IOReturn"},
        {{"key", "press", " 5"}, "key code"},
        {{"key", "press", "+5"}, "key code"},
        {{"mouse", "move", "+5", "0"}, "x must"},
        {{"mouse", "click", "left", "5"}, "usage"},
        {{"status", "now"}, "usage"},
        {{"pointer", "1", "2", "3"}, "usage"},
        {{"display", "add", "0", "0", "800", "600", "--scale", "0"}, "\"0\""},
        {{"display", "add", "0", "0", "800", "600", "--scale", "1.5"}, "\"1.5\""},
        {{"display", "set", "1", "displayId", "4294967297"}, "displayId"},
    };
    for (const auto &c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const std::string message = refusal(s, c.argv);
        // The failure text prints the first two words, so a case needs at least two.
        EXPECT_NE(message.find(c.named), std::string::npos)
            << c.argv[0] << " " << c.argv[1] << ": " << message;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << c.argv[0];
    }
    // A refusal must have no partial effect: the height is not the refused 100000, and none of the
    // refused `display add` commands left a second display.
    EXPECT_EQ(s.run({"pointer"}), pointer);
    EXPECT_EQ(s.run({"config", "get", "menuBarHeight"}), 25);
    EXPECT_EQ(s.run({"displays"}).size(), 1u);
}

// Numbers are decimal as written (hexadecimal only after "0x"), and display ids stay unique, so a
// command naming a display never reaches another one.
TEST(ControlCommands, NumbersAreDecimalAndDisplayIdsUnique) {
    TestSession s;
    waitForFinder(s);
    auto front = s.app("com.test.front");
    // `contains` has to come first, because indexing a const Json with a missing key is undefined.
    // Type 10 is the key-down event.
    const auto isKeyDown = [](const Json &j) {
        return j.contains("delivered") && j["delivered"]["type"] == 10;
    };
    // Guessing the base from a leading zero would read "010" as octal 8 and stop after the 0 in
    // "08"; the expected codes are 10 and 8. The first entry spells out std::pair so that the type
    // of the list can be deduced from it.
    for (const auto &[typed, code] : {std::pair{"010", 10}, {"08", 8}, {"0x0b", 11}}) {
        s.run({"key", "press", typed});
        EXPECT_EQ(front->expect(isKeyDown)["delivered"]["keyCode"], code) << typed;
    }
    s.run({"display", "add", "1440", "0", "800", "600"});
    // The added display gets id 2, and id 1 belongs to the first one, so this change would make
    // two displays share an id.
    EXPECT_NE(refusal(s, {"display", "set", "2", "displayId", "1"}).find("displayId"), std::string::npos);
    const Json displays = s.run({"displays"});
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[0]["displayId"], 1);
    EXPECT_EQ(displays[1]["displayId"], 2);
}

// A tail of a long log is read a few blocks per turn of the loop, so every other connection is
// answered while it runs; a tail that would not fit in a reply says so.
TEST(ControlCommands, ALongLogsTailHoldsNoOtherCommandBack) {
    TestSession s;
    s.growLog(100 << 20);
    SimDesktop::Client::Options options;
    options.socketPath = s.server().controlSocketPath();
    options.role = SimDesktop::Role::Control;
    options.autoStart = false;
    options.deadline = std::chrono::seconds(60);
    // The tail occupies its client until the reply comes, so it has a client of its own on the
    // same session, with a long deadline, while `s` keeps sending commands.
    SimDesktop::Client tailer(options);
    std::atomic<bool> done{false};
    std::string tailed;
    // `tailed` needs no lock: it is written before `done` is set and read only after the join. The
    // ClientError is caught in here because an exception leaving a thread's function would end the
    // whole test program.
    std::thread tail([&] {
        try {
            tailer.control({"log", "tail", "-n", "100000"});
            tailed = "(accepted)";
        } catch (const ClientError &e) {
            tailed = e.what();
        }
        done = true;
    });
    // Each status is answered within its client's time-out while the tail runs.
    while (!done)
        EXPECT_NO_THROW(s.run({"status"}));
    tail.join();
    EXPECT_NE(tailed.find("reply too large"), std::string::npos) << tailed;
    // A category without entries gives an empty array, not a refusal.
    EXPECT_EQ(s.run({"log", "tail", "--category", "nothing", "-n", "10"}), Json::array());
    const Json last = s.run({"log", "tail", "--category", "filler", "-n", "2"});
    ASSERT_EQ(last.size(), 2u);
    EXPECT_NE(last[1].get<std::string>().find(" filler default x"), std::string::npos);
}

// The text is judged as a whole before a key is sent. "hé" is refused with the full two-byte
// character quoted, not one of its bytes, and "a\xff" because the byte 0xFF never occurs in UTF-8.
// If the "h" had been sent, its key-down would arrive ahead of the one for "a".
TEST(ControlCommands, TypeWorksOnCharactersAndTypesNothingWhenOneHasNoKey) {
    TestSession s;
    waitForFinder(s);
    auto front = s.app("com.test.front");
    const std::string message = refusal(s, {"type", "hé"});
    EXPECT_NE(message.find("'é'"), std::string::npos) << message;
    EXPECT_NE(refusal(s, {"type", "a\xff"}).find("UTF-8"), std::string::npos);
    s.run({"type", "a"});
    const auto isKeyDown = [](const Json &j) {
        return j.contains("delivered") && j["delivered"]["type"] == 10;
    };
    EXPECT_EQ(front->expect(isKeyDown)["delivered"]["keyCode"], 0); // "a", not the "h" of the refused text
}

// The session starts with the log off, so a later change that rebuilt the settings from the
// starting ones would switch it off again. Reading the setting is not enough to prove it works, so
// a key is pressed and its delivery looked up too.
TEST(ControlCommands, TheDeliveryLogSurvivesConfigurationChangesAndReadsAsSet) {
    TestSession s(Json{{"deliveryLog", false}});
    waitForFinder(s);
    auto front = s.app("com.test.front");
    s.run({"log", "deliveries", "on"});
    EXPECT_EQ(s.run({"config", "get", "deliveryLog"}), true);
    s.run({"config", "set", "menuBarHeight", "30"});
    s.run({"layout", "set", "us"});
    s.run({"key", "press", "0"});
    // Polled because the delivery may be recorded after `key press` has returned.
    EXPECT_TRUE(waitFor(
        [&] {
            return !s.run({"deliveries", "com.test.front"}).empty();
        },
        std::chrono::seconds(3)));
    EXPECT_EQ(s.run({"config", "get", "deliveryLog"}), true);
    s.run({"log", "deliveries", "off"});
    EXPECT_EQ(s.run({"config", "get", "deliveryLog"}), false);
}

TEST(ControlCommands, UnknownConfigurationKeysAreRefusedNamingTheKey) {
    TestSession s;
    for (const auto &[key, value] : {std::pair{"tapTimout", "5"},
                                     {"dock.sise", "40"},
                                     {"autorepeat.dealy", "1"},
                                     {"standIns.finder.window", "2"}}) {
        // The quotes are part of the search, so the message must give the full dotted key,
        // "dock.sise" and not just "sise".
        const std::string message = refusal(s, {"config", "set", key, value});
        EXPECT_NE(message.find(std::string("\"") + key + "\""), std::string::npos) << message;
    }
    EXPECT_NE(refusal(s, {"display", "set", "1", "colour", "1"}).find("displays.colour"), std::string::npos);
    // The correct spelling is accepted, which shows that "tapTimout" was refused for its name.
    EXPECT_NO_THROW(s.run({"config", "set", "tapTimeout", "0.3"}));
    // The cases are, in order, an unknown member, an unknown word, two values of the wrong type, a
    // fraction where a whole number is needed, and a policy that is no object. The last one must
    // be named without a member after it.
    for (const auto &[policies, named] :
         {std::pair{R"({"com.test.a": {"actvate": "accept"}})", "policies.com.test.a.actvate"},
          {R"({"com.test.a": {"activate": "refuze"}})", "policies.com.test.a.activate"},
          {R"({"com.test.a": {"activate": 5}})", "policies.com.test.a.activate"},
          {R"({"com.test.a": {"hide": true}})", "policies.com.test.a.hide"},
          {R"({"com.test.a": {"acceptAfterMs": 1.5}})", "policies.com.test.a.acceptAfterMs"},
          {R"({"com.test.a": "refuse"})", "policies.com.test.a"}}) {
        const std::string message = refusal(s, {"config", "set", "policies", policies});
        EXPECT_NE(message.find(std::string("\"") + named + "\""), std::string::npos) << message;
    }
    // No refused value was stored, not even in part.
    EXPECT_EQ(s.run({"config", "get", "policies"}), Json::object());
    EXPECT_NO_THROW(
        s.run({"config", "set", "policies",
               R"({"com.test.a": {"activate": "accept-after", "acceptAfterMs": 200, "hide": "ignore"}})"}));
}

// The constructor itself must throw, carrying the server's own message. FAIL is reached only if
// the server came up; it records the failure and returns, so the catch below does not swallow it.
TEST(ControlCommands, ASessionFileWithAnUnknownKeyStopsTheServerNamingIt) {
    SimDesktop::ServerProcess::Options options;
    options.serverBinary = SIMDESK_SERVER_BINARY;
    options.config = {{"tapTimout", 5}};
    try {
        SimDesktop::ServerProcess server(options);
        FAIL() << "the server started";
    } catch (const std::exception &e) {
        EXPECT_NE(std::string(e.what()).find("\"tapTimout\" is not a setting"), std::string::npos)
            << e.what();
    }
}

// Help is written from the command table, so every command the session answers is listed.
TEST(ControlCommands, HelpListsEveryCommandFromTheTable) {
    TestSession s;
    const ToolResult help = tool({"help"}, s.server().socketPath());
    EXPECT_EQ(help.status, 0);
    // A sample from different command groups, matched with placeholders as printed: rewording one
    // of these usages means changing it here too.
    for (const char *line : {"window move <id> <x> <y>", "ax journal", "login-items list", "windowlist fail",
                             "tool begin <name>", "hid mapping", "event-create fail",
                             "key press <code> [--repeats n]", "screenshot <file.png>"})
        EXPECT_NE(help.output.find(line), std::string::npos) << line;
    // An unknown second word is answered with the usages of its group, an extra word with the
    // usage of that one command.
    const std::string usage = refusal(s, {"window", "wobble"});
    EXPECT_NE(usage.find("window move <id> <x> <y>"), std::string::npos) << usage;
    EXPECT_NE(refusal(s, {"status", "extra"}).find("usage: status"), std::string::npos);
}

// The first three cases have a working session, so the complaint can only be about the arguments;
// the fourth names an ordinary file as the socket.
TEST(ControlCommands, ToolMistakesAreToldInTheToolsWords) {
    TestSession s;
    const std::string session = s.server().socketPath();
    const struct {
        std::vector<std::string> args;
        std::string socket;
        std::string says;
    } cases[] = {
        {{"screenshot"}, session, "usage: simdesk screenshot <file.png>"},
        {{"screenshot", "/tmp/x.png", "--scale", "0"}, session, "--scale 1|2"},
        {{"screenshot", "/tmp/x.png", "--scale", "3"}, session, "--scale 1|2"},
        {{"status"}, "/etc/passwd", "/etc/passwd is not a desktop session's socket"},
    };
    for (const auto &c : cases) {
        const ToolResult r = tool(c.args, c.socket);
        EXPECT_EQ(r.status, 1) << c.says;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        // The message must speak of the path the user typed, not of a neighbouring one the user
        // never gave.
        EXPECT_EQ(r.output.find("/etc/control"), std::string::npos) << r.output;
    }
}

// `displays` shows ids, so the commands that change one take the id (not a list position).
TEST(ControlCommands, DisplayCommandsTakeTheIdsDisplaysShows) {
    TestSession s;
    s.run({"display", "add", "1440", "0", "800", "600", "--no-uuid"});
    s.run({"display", "add", "2240", "0", "1024", "768", "--no-uuid"});
    // The ids are 1, 2 and 3 before this and 1 and 3 after it, so id 3 now stands at index 1. Read
    // as a position, the "3" in the next command would lie past the end of the list.
    Json listed = s.run({"display", "remove", "2"});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1]["displayId"], 3);
    listed = s.run({"display", "move", "3", "-1024", "0"});
    EXPECT_EQ(listed[1]["cgFrame"][0], -1024);
    // Two displays remain, so a position 2 would still exist; the id 2 does not.
    EXPECT_NE(refusal(s, {"display", "remove", "2"}).find("no display 2"), std::string::npos);
}

// Session paths are how the system names bundles; an application that ends at once is reported
// with the log that holds what it said.
TEST(ControlCommands, LaunchTakesSessionPathsAndNamesTheLogOfAnAppThatExits) {
    TestSession s;
    // The bundle is written below the session's root on disk but launched as
    // "/Applications/Quits.app", the path as seen inside the session.
    const auto app = s.server().root() / "Applications" / "Quits.app";
    std::filesystem::create_directories(app / "Contents" / "MacOS");
    SimDesktop::PlistValue::Dictionary info = {{"CFBundleIdentifier", std::string("com.test.quits")},
                                               {"CFBundleExecutable", std::string("Quits")}};
    // The unnamed streams close at the end of their statements, so both files are complete before
    // the launch.
    std::ofstream(app / "Contents" / "Info.plist") << SimDesktop::PlistValue(info).toXml();
    std::ofstream(app / "Contents" / "MacOS" / "Quits") << "#!/bin/sh\necho leaving\nexit 3\n";
    // A file made by ofstream has no execute permission, and the script could not be started
    // without it.
    std::filesystem::permissions(app / "Contents" / "MacOS" / "Quits", std::filesystem::perms::owner_all);
    const std::string message = refusal(s, {"launch", "/Applications/Quits.app"});
    EXPECT_NE(message.find("it exited"), std::string::npos) << message;
    EXPECT_NE(message.find("private/var/log/apps/com.test.quits.log"), std::string::npos) << message;
}
