// defaults, killall, m1ddc and open as the program runs them.
#include "Support/WaitFor.h"
#include "SystemToolSession.h"

#include <csignal>
#include <thread>

using TestSupport::waitFor;

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// These identifiers must stay equal to those that SystemToolSession gives its displays, since
// m1ddc finds a display by them.
const std::string External = "A1B2C3D4-0000-1111-2222-333344445555";
const std::string BuiltIn = "37D8832A-2D66-02CA-B9F7-8F30A301B230";
// Relative on purpose: tool() appends it to the session's root, and a leading slash would make the
// path replace that root.
const std::string M1ddc = "Applications/Tavrin.app/Contents/Resources/m1ddc";

class SystemTools : public SystemToolSession {
protected:
    // Asks the server anew on each call, so it can be polled while Finder restarts. When no Finder
    // is listed the result is a JSON null, which callers test with is_null().
    Json finder() {
        for (const auto &app : control({"apps"}))
            if (app.value("bundleId", "") == "com.apple.finder")
                return app;
        return nullptr;
    }
};

TEST_F(SystemTools, DefaultsThenKillallFinderRestartsItWithoutDesktopIcons) {
    ASSERT_TRUE(waitFor([&] { return !finder().is_null(); }));
    // The server's own count tells a restarted Finder from one that never went away, which its
    // presence in the list of applications could not.
    const auto restarts = [&] { return control({"status"})["standIns"]["finder"]["restarts"].get<int>(); };
    const int before = restarts();

    const auto write =
        tool("usr/bin/defaults", {"write", "com.apple.finder", "CreateDesktop", "-bool", "false"});
    ASSERT_EQ(write.status, 0) << write.err;
    // A boolean is written as a word but read back as a digit, so false becomes 0.
    EXPECT_EQ(tool("usr/bin/defaults", {"read", "com.apple.finder", "CreateDesktop"}).out, "0\n");
    const auto kill = tool("usr/bin/killall", {"Finder"});
    ASSERT_EQ(kill.status, 0) << kill.err;
    // killall may return before the new Finder is up, hence the wait for both the higher count and
    // a listed Finder. The next step reads that Finder's state and needs it to exist.
    ASSERT_TRUE(waitFor([&] { return restarts() == before + 1 && !finder().is_null(); }));
    // The default of true keeps the wait going while the new Finder has not yet reported the
    // setting.
    ASSERT_TRUE(waitFor([&] { return finder()["state"].value("desktopIconsVisible", true) == false; }));
}

TEST_F(SystemTools, KillallTouchesOnlyTheSessionsProcesses) {
    // A host process whose name is the one asked for is left alone.
    const pid_t host = ::fork();
    // The child becomes a plain sleep outside the session. If exec fails, _exit ends it at once,
    // so that it never runs the rest of the tests as a second copy of this program.
    if (host == 0) {
        ::execl("/bin/sleep", "sleep", "5", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    const auto r = tool("usr/bin/killall", {"sleep"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "No matching processes belonging to you were found\n");
    EXPECT_EQ(::kill(host, 0), 0);
    ::kill(host, SIGKILL);
    ::waitpid(host, nullptr, 0);

    EXPECT_EQ(tool("usr/bin/killall", {"Nonexistent"}).status, 1);
    // The first element spells out its type so that the braced lists after it can convert to it. A
    // switch before the name is refused even though Finder is running, and so is an empty name.
    for (const std::vector<std::string> &bad : {std::vector<std::string>{}, {"-9", "Finder"}, {""}})
        EXPECT_EQ(tool("usr/bin/killall", bad).status, 1);
}

TEST_F(SystemTools, DefaultsErrors) {
    const auto missing = tool("usr/bin/defaults", {"read", "com.example.none", "Key"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("does not exist"), std::string::npos);
    EXPECT_EQ(tool("usr/bin/defaults", {"write", "com.example", "Key", "-bool", "maybe"}).status, 1);
    // The domain must not be able to lead out of the preferences directory.
    EXPECT_EQ(tool("usr/bin/defaults", {"write", "../escape", "Key", "-bool", "true"}).status, 1);
    EXPECT_EQ(tool("usr/bin/defaults", {"frobnicate"}).status, 1);
    ASSERT_EQ(tool("usr/bin/defaults", {"write", "com.example", "Flag", "-bool", "YES"}).status, 0);
    // Reading a whole domain prints all its keys. Flag stands alone, which also shows that the
    // refused write of "maybe" to Key in this domain stored nothing.
    EXPECT_EQ(tool("usr/bin/defaults", {"read", "com.example"}).out, "{\n    Flag = 1;\n}\n");
    ASSERT_EQ(tool("usr/bin/defaults", {"delete", "com.example", "Flag"}).status, 0);
    EXPECT_EQ(tool("usr/bin/defaults", {"read", "com.example", "Flag"}).status, 1);
}

TEST_F(SystemTools, M1ddcReadsAndSetsLuminancePerExternalDisplay) {
    EXPECT_EQ(tool(M1ddc, {"display", External, "get", "luminance"}).out, "50\n");
    EXPECT_EQ(tool(M1ddc, {"display", External, "max", "luminance"}).out, "100\n");
    control({"ddc", "state", External, "998", "1000"});
    ASSERT_EQ(tool(M1ddc, {"display", External, "set", "luminance", "1000"}).status, 0);
    EXPECT_EQ(tool(M1ddc, {"display", External, "get", "luminance"}).out, "1000\n");
    // The history lists only the value set through the tool: neither the state given by the
    // harness nor the reads appear in it.
    EXPECT_EQ(control({"ddc", "state", External})["history"], Json({1000}));
    // The other external display keeps its own state.
    EXPECT_EQ(tool(M1ddc, {"display", "B1B2C3D4-0000-1111-2222-333344445555", "get", "luminance"}).out,
              "50\n");

    // Unknown and built-in displays, bad arguments.
    for (const auto &uuid : {std::string("00000000-0000-0000-0000-000000000000"), BuiltIn}) {
        // The built-in display exists in the session but is refused just like an unknown one.
        const auto r = tool(M1ddc, {"display", uuid, "get", "luminance"});
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(r.err.empty());
    }
    for (const std::vector<std::string> &bad : {std::vector<std::string>{},
                                                {"display", External, "set", "luminance", "-5"},
                                                {"display", External, "set", "luminance"},
                                                {"display", External, "get", "contrast"}})
        EXPECT_EQ(tool(M1ddc, bad).status, 1);
}

TEST_F(SystemTools, M1ddcFaults) {
    // Each fault with the exact output it gives for a luminance of 50. The real answer is "50\n",
    // so a caller has to cope with extra blanks and a trailing unit.
    const std::vector<std::pair<std::string, std::string>> shapes = {{"pad", "  50 \n\n"},
                                                                     {"unit", "50 nits\n"}};
    for (const auto &[fault, out] : shapes) {
        control({"tool", "fault", "m1ddc", fault, "--match", External});
        EXPECT_EQ(tool(M1ddc, {"display", External, "get", "luminance"}).out, out);
    }
    // Matching on "set" ties the fault to the write. It reports success, and the read after it
    // still gives the old 50.
    control({"tool", "fault", "m1ddc", "not-taken", "--match", "set"});
    EXPECT_EQ(tool(M1ddc, {"display", External, "set", "luminance", "70"}).status, 0);
    EXPECT_EQ(tool(M1ddc, {"display", External, "get", "luminance"}).out, "50\n");
    control({"tool", "fault", "m1ddc", "exit", "4"});
    EXPECT_EQ(tool(M1ddc, {"display", External, "get", "luminance"}).status, 4);
}

TEST_F(SystemTools, OpenLaunchesDetachedOrBringsTheRunningInstanceForward) {
    const std::string notes = (root() / "System/Applications/Notes.app").string();
    ASSERT_EQ(tool("usr/bin/open", {notes}).status, 0);
    // Counts the applications whose JSON mentions the bundle identifier anywhere; each comparison
    // adds 0 or 1.
    const auto running = [&] {
        int n = 0;
        for (const auto &app : control({"apps"}))
            n += app.dump().find("com.apple.Notes") != std::string::npos;
        return n;
    };
    // open does not wait for the application, so its arrival has to be polled for.
    ASSERT_TRUE(waitFor([&] { return running() == 1; }));
    EXPECT_EQ(tool("usr/bin/open", {notes}).status, 0);
    EXPECT_EQ(running(), 1);
    // With -n a second instance starts even though one is already running, where the plain open
    // above left the count at 1.
    EXPECT_EQ(tool("usr/bin/open", {"-n", notes}).status, 0);
    EXPECT_TRUE(waitFor([&] { return running() == 2; }));

    const auto missing = tool("usr/bin/open", {(root() / "Applications/None.app").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(missing.err.empty());
    // Four runs: the first launch, the repeat, the one with -n and the failed one. Failures are
    // journaled too.
    EXPECT_EQ(control({"tool", "journal", "open"}).size(), 4u);
}

} // namespace
