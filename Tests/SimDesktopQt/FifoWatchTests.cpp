#include "Support/FifoWatch.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace FifoWatchTests {

namespace {

// Opens the file and reads it to its end, as a loader does, in its own process; whether it ended.
bool aLoaderEnds(const std::filesystem::path &path) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[256];
        while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
        }
        ::_exit(0);
    }
    int status = 0;
    const bool ended = TestSupport::waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    return ended;
}

// A program that loads a file it was only told the name of is seen doing so, and goes on: a watch
// that held its reader would turn a fault the test should report into a test that never ends.
TEST(FifoWatch, AReaderThatReadsToTheEndIsSeenAndLetGo) {
    const TestSupport::TemporaryFolder folder;
    const TestSupport::FifoWatch pipe(folder / "picture.png");
    EXPECT_FALSE(pipe.opened());
    EXPECT_TRUE(aLoaderEnds(pipe.path()));
    EXPECT_TRUE(pipe.opened());
    EXPECT_TRUE(aLoaderEnds(pipe.path())) << "a later reader too";
}

} // namespace

} // namespace FifoWatchTests
