// What every system tool of a session shares: installation at the system paths, the journal, the
// fault queue set on the server, and a clear failure outside any session.
#include "Support/WaitFor.h"
#include "SystemToolSession.h"

#include <csignal>
#include <filesystem>
#include <fstream>

using TestSupport::waitFor;

namespace {

using Json = nlohmann::json;

class ToolCommon : public SystemToolSession {};

TEST_F(ToolCommon, ToolsAndFrameworkAreInstalledAtTheSystemPaths) {
    // These are looked up below the session's root, and X_OK asks that they can be executed, not
    // merely that they exist.
    for (const char *below :
         {"usr/bin/hidutil", "usr/bin/defaults", "usr/bin/killall", "usr/bin/ditto", "usr/bin/codesign",
          "usr/sbin/spctl", "Applications/Tavrin.app/Contents/Resources/m1ddc"})
        EXPECT_EQ(::access((root() / below).c_str(), X_OK), 0) << below;
    // A link, so a test that links the framework and a client that loads it share one device table.
    EXPECT_TRUE(std::filesystem::is_symlink(
        root() / "System/Library/PrivateFrameworks/MultitouchSupport.framework/MultitouchSupport"));
}

TEST_F(ToolCommon, WithoutASessionAToolFailsWithAMessage) {
    // Calls runTool directly because hidutil() would pass the session's environment along, and
    // with it the way to the server.
    const auto r = TestSupport::runTool((root() / "usr/bin/hidutil").string(),
                                        {"property", "--get", "UserKeyMapping"}, {{"SIMDESK_SOCKET", ""}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no simulated desktop session"), std::string::npos);
    EXPECT_TRUE(r.out.empty());
}

TEST_F(ToolCommon, EveryRunIsJournaledWithArgvOutputAndStatus) {
    hidutil({"property", "--get", "UserKeyMapping"});
    hidutil({"bogus"});
    const Json journal = control({"tool", "journal", "hidutil"});
    // The entries are indexed below, so a wrong size has to stop the test here. They come in the
    // order of the runs, and argv leaves out the tool's own name.
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0]["argv"], Json({"property", "--get", "UserKeyMapping"}));
    EXPECT_EQ(journal[0]["status"], 0);
    EXPECT_EQ(journal[0]["stdout"], "(null)\n");
    EXPECT_TRUE(journal[0].contains("durationMs"));
    EXPECT_EQ(journal[1]["status"], 1);
    EXPECT_NE(journal[1]["stderr"].get<std::string>().find("Usage: hidutil"), std::string::npos);
}

TEST_F(ToolCommon, FaultsComeFromTheServerQueueWithTheirCount) {
    // Two faults wait for the same tool. This one has no filter and serves two runs; the next
    // waits for a run with "list" among its arguments.
    control({"tool", "fault", "hidutil", "exit", "3", "--text", "broken", "--count", "2"});
    control({"tool", "fault", "hidutil", "stdout", "replaced", "--match", "list"});
    for (int i = 0; i < 2; ++i) {
        const auto r = hidutil({"property", "--get", "UserKeyMapping"});
        EXPECT_EQ(r.status, 3);
        // The tool adds the newline to the text given with the fault.
        EXPECT_EQ(r.err, "broken\n");
    }
    // The count of 2 is used up, and this run does not match "list", so it works normally and
    // leaves the other fault queued.
    EXPECT_EQ(hidutil({"property", "--get", "UserKeyMapping"}).status, 0);
    // Only the run whose argv matches takes the second fault.
    EXPECT_EQ(hidutil({"list", "--ndjson"}).out, "replaced");
    // Without a count a fault serves a single run, so the second list gives the real answer again.
    EXPECT_NE(hidutil({"list", "--ndjson"}).out, "replaced");
    // Switches in a tool's own environment are not faults.
    const auto r = TestSupport::runTool((root() / "usr/bin/hidutil").string(),
                                        {"property", "--get", "UserKeyMapping"}, [&] {
                                            std::map<std::string, std::string> env;
                                            for (const auto &e : sessionEnvironment())
                                                env[e.substr(0, e.find('='))] = e.substr(e.find('=') + 1);
                                            // The name looks like a fault switch, but the run
                                            // still ends with status 0: faults are taken from the
                                            // server's queue alone.
                                            env["SIMDESK_FAULT"] = "exit";
                                            return env;
                                        }());
    EXPECT_EQ(r.status, 0);
}

TEST_F(ToolCommon, FloodsOfBothPipesEndWithStatusZero) {
    control({"tool", "fault", "hidutil", "flood-stderr"});
    control({"tool", "fault", "m1ddc", "flood-stdout"});
    const auto h = hidutil({"property", "--get", "UserKeyMapping"});
    EXPECT_EQ(h.status, 0);
    // 128 KiB is twice the usual 64 KiB capacity of a Linux pipe. A caller that does not drain
    // stderr while the tool runs would leave it blocked in a write, so reaching this line shows
    // that the pipe was read.
    EXPECT_GE(h.err.size(), 128u * 1024);
    EXPECT_EQ(h.out, "(null)\n");
    const auto m = tool("Applications/Tavrin.app/Contents/Resources/m1ddc",
                        {"display", "A1B2C3D4-0000-1111-2222-333344445555", "get", "luminance"});
    EXPECT_EQ(m.status, 0);
    EXPECT_GE(m.out.size(), 128u * 1024);
    // std::stol skips leading whitespace, so the flood before the number does no harm.
    EXPECT_EQ(std::stol(m.out), 50); // the blanks before the answer still parse
}

TEST_F(ToolCommon, AHangHoldsTheToolBeforeItWorks) {
    control({"tool", "fault", "killall", "hang", "300"});
    const auto started = std::chrono::steady_clock::now();
    tool("usr/bin/killall", {"Nonexistent"});
    // Only a lower bound is checked, so a slow machine cannot fail the test. The steady clock
    // keeps changes of the system time out of the measurement.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
}

TEST_F(ToolCommon, IgnoredTermKeepsAHungToolAlive) {
    // Both faults apply to the same run: the first makes the tool ignore SIGTERM, the second keeps
    // it alive long enough to be observed.
    control({"tool", "fault", "killall", "ignore-term"});
    control({"tool", "fault", "killall", "hang", "5000"});
    // Starts the tool without waiting for its end, unlike tool(), so that it can be signalled
    // while it hangs.
    auto &process = start(root() / "usr/bin/killall", {"Nonexistent"});
    // The tool ignores SIGTERM once it has its faults; the kernel shows when.
    const auto ignoresTerm = [&] {
        // SigIgn is a hexadecimal mask in which signal n has bit n - 1. SIGTERM is 15, so its bit
        // is 14, or 0x4000. If the process or the line is gone the result is 0, and the wait goes
        // on.
        std::ifstream status("/proc/" + std::to_string(process.pid()) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigIgn:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
        return 0ULL;
    };
    // A SIGTERM sent before the tool ignores it would end the tool, so the signal has to wait for
    // this.
    ASSERT_TRUE(waitFor([&] { return ignoresTerm() != 0; }));
    ::kill(process.pid(), SIGTERM);
    // False means that the tool was still running after 300 ms, well within its hang of 5000 ms,
    // so it did not simply finish by itself.
    EXPECT_FALSE(process.wait(std::chrono::milliseconds(300)));
    process.stop(std::chrono::milliseconds(0));
}

} // namespace
