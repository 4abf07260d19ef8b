/*
 * Checks that absolute system tool paths, such as that of killall, are mapped into the session's
 * root folder, and that running them never falls back to a program found through PATH. The test
 * first compares resolved strings, then puts decoys at the front of PATH and runs the tools for
 * real, reading the effects back through the session's control commands. A marker file written by
 * the decoys shows at the end whether one of them was run.
 */
#include "ProbeSession.h"

#include "Platform/SimDesktop/DesktopClient.h"
#include "Support/WaitFor.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using TestSupport::waitFor;

using nlohmann::json;

namespace {

// Puts a folder with decoy tools first on PATH for the test's duration.
class DecoyPath {
public:
    explicit DecoyPath(const std::filesystem::path &folder)
        : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        std::filesystem::create_directories(folder);
        for (const char *name : {"killall", "open", "sh"}) {
            const auto decoy = folder / name;
            std::ofstream(decoy) << "#!/bin/sh\ntouch '" << (folder / "ran").string() << "'\n";
            std::filesystem::permissions(decoy, std::filesystem::perms::owner_all);
        }
        ::setenv("PATH", (folder.string() + ":" + saved_).c_str(), 1);
    }
    // An unset PATH was saved as an empty string, so it comes back as empty, not as unset.
    ~DecoyPath() { ::setenv("PATH", saved_.c_str(), 1); }

private:
    std::string saved_;
};

class Paths : public ProbeSession {};

TEST_F(Paths, SystemToolsRunFromTheRootAndNeverAHostProgramOfTheSameName) {
    const auto desktop = connectDesktop("com.example.tavrin");
    const auto &paths = desktop->systemPaths();
    const auto killall = paths.resolve("/usr/bin/killall");
    EXPECT_EQ(killall, (root() / "usr" / "bin" / "killall").string());
    EXPECT_EQ(paths.resolve(killall), killall) << "resolving twice changes nothing";
    EXPECT_EQ(paths.resolveScript(paths.resolveScript("sleep 1; /usr/bin/open \"$1\"")),
              "sleep 1; " + (root() / "usr" / "bin" / "open").string() + " \"$1\"");

    const DecoyPath decoys(root() / "decoys");
    // The count is taken before the kill, because the check below looks for exactly one restart
    // more.
    const auto before = control({"status"})["standIns"]["finder"]["restarts"].get<int>();
    const auto killed = QCoro::waitFor(desktop->tools().run("/usr/bin/killall", {"Finder"}));
    EXPECT_EQ(killed.exitStatus, 0) << killed.standardError;
    EXPECT_TRUE(waitFor([&] { return control({"status"})["standIns"]["finder"]["restarts"] == before + 1; }))
        << "the session's own killall ended the session's Finder";
    const auto none = QCoro::waitFor(desktop->tools().run("/usr/bin/killall", {"NoSuchApplication"}));
    EXPECT_EQ(none.exitStatus, 1);

    // The relaunch script: only its open token is rewritten, and the session's open launches the bundle.
    const auto notes = root() / "System" / "Applications" / "Notes.app";
    // With `sh -c`, the argument after the script becomes $0, so the extra "sh" is what makes the
    // bundle's path arrive as $1.
    const auto relaunched = QCoro::waitFor(
        desktop->tools().run("/bin/sh", {"-c", "sleep 1; /usr/bin/open \"$1\"", "sh", notes.string()}));
    EXPECT_EQ(relaunched.exitStatus, 0) << relaunched.standardError;
    EXPECT_TRUE(waitFor([&] {
        return !control({"apps"}).empty() && control({"front"}).value("bundleId", "") == "com.apple.Notes";
    }));
    EXPECT_FALSE(std::filesystem::exists(root() / "decoys" / "ran")) << "a decoy on PATH ran";
}

} // namespace
