#include "ProgramSession.h"

#include "Support/ToolRun.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace MainThreadFileGuardTests {

namespace {

// The file guard of every end-to-end session, seen on a guarded process that looks at a file on its
// main thread. A shell stands for the program here, so the proof holds whatever the program's own
// code does; every start of the program runs under the same guard, and a session fails when it did
// not load there. The tests run only when `MainThreadFileGuardOnAProcess` starts this executable.
class MainThreadFileGuard : public ProgramSession {
protected:
    void lookAtOnTheMainThread(const std::filesystem::path &path) {
        session().guards().guardMainThreadFilesOf("/bin/sh");
        auto &shell = start("/bin/sh", {"-c", "test -e \"$0\"", path.string()});
        const auto status = shell.wait(TestSupport::programTimeout);
        ASSERT_TRUE(status && WIFEXITED(*status)) << shell.standardError();
    }
};

TEST_F(MainThreadFileGuard, DISABLED_AGuardedProcessLooksAtAFileInTheHome) {
    lookAtOnTheMainThread(home() / "Documents" / "notes.json");
}

TEST_F(MainThreadFileGuard, DISABLED_AGuardedProcessLooksAtAFileInTheHomeAsTheTestMeansTo) {
    session().guards().leaveMainThreadFilesUnchecked();
    lookAtOnTheMainThread(home() / "Documents" / "notes.json");
}

TEST_F(MainThreadFileGuard, DISABLED_AGuardedProcessLooksAtItsOwnDataAndTemporaryFolders) {
    lookAtOnTheMainThread(dataFolder() / "keyboard.json");
    lookAtOnTheMainThread(temporary() / "scratch");
}

TEST(MainThreadFileGuardOnAProcess, FailsATestDuringWhichAGuardedProcessLookedAtAPersonsFileOnItsMainThread) {
    TestSupport::expectTheGuardToFail(
        "MainThreadFileGuard.DISABLED_AGuardedProcessLooksAtAFileInTheHome",
        "MainThreadFileGuard.DISABLED_AGuardedProcessLooksAtAFileInTheHomeAsTheTestMeansTo",
        "file-system call(s) on a person's folders");
    EXPECT_EQ(TestSupport::runOwnDisabledTest(
                  "MainThreadFileGuard.DISABLED_AGuardedProcessLooksAtItsOwnDataAndTemporaryFolders")
                  .status,
              0);
}

} // namespace

} // namespace MainThreadFileGuardTests
