#include "Support/FuseShare.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using TestSupport::FuseShare;
using TestSupport::waitFor;

namespace {

// A file-system call made on a thread of its own, so the test can watch it wait inside the kernel.
// The thread is let go, not joined, at the end: a test that failed early ends while the call still
// waits, and the share's end releases it later.
class Call {
public:
    explicit Call(std::function<int()> call) {
        std::thread([state = state_, call = std::move(call)] {
            state->thread = ::gettid();
            state->result = call();
            state->error = errno;
            state->done = true;
        }).detach();
    }

    bool done() const { return state_->done; }
    int result() const { return state_->result; }
    int error() const { return state_->error; }
    // Waits inside the kernel in the system call numbered `number`.
    bool waitingIn(long number) const {
        if (state_->done || state_->thread == 0)
            return false;
        std::ifstream current("/proc/self/task/" + std::to_string(state_->thread.load()) + "/syscall");
        long found = -1;
        return current >> found && found == number;
    }

private:
    struct State {
        std::atomic<pid_t> thread{0};
        std::atomic<bool> done{false};
        std::atomic<int> result{0}, error{0};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

int statOf(const std::filesystem::path &path) {
    struct stat attributes {};
    return ::stat(path.c_str(), &attributes);
}

// Reads a folder to its end; the count of entries, or -1.
int listingOf(const std::filesystem::path &path) {
    DIR *folder = ::opendir(path.c_str());
    if (!folder)
        return -1;
    int count = 0;
    errno = 0;
    while (::readdir(folder))
        ++count;
    const bool failed = errno != 0;
    ::closedir(folder);
    return failed ? -1 : count;
}

class FuseShareTest : public ::testing::Test {
protected:
    void SetUp() override {
        FUSE_SHARE_OR_SKIP();
        std::filesystem::create_directories(backing / "Docs");
        std::filesystem::create_directories(backing / "Other");
        TestSupport::writeFile(backing / "Docs" / "notes.txt", "written behind the share");
        TestSupport::writeFile(backing / "Other" / "a.txt", "a");
    }

    TestSupport::TemporaryFolder folder;
    const std::filesystem::path backing = folder / "backing";
    const std::filesystem::path mount = folder / "share";
};

TEST_F(FuseShareTest, ALookupAnswersAfterItsWaitWithWhatTheBackingHolds) {
    constexpr auto wait = 500ms;
    FuseShare share(mount, backing, {.lookup = wait});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(std::filesystem::file_size(share.mountPoint() / "Docs" / "notes.txt"), 24u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, wait);
    EXPECT_EQ(TestSupport::readFile(share.mountPoint() / "Docs" / "notes.txt"), "written behind the share");
}

// A share in use that starts to stall: the lookups asked after the change wait.
TEST_F(FuseShareTest, DelaysChangedWhileMountedHoldTheRequestsAskedAfterwards) {
    constexpr auto wait = 500ms;
    FuseShare share(mount, backing, {});
    EXPECT_EQ(TestSupport::readFile(share.mountPoint() / "Docs" / "notes.txt"), "written behind the share");
    share.setDelays({.lookup = wait});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(std::filesystem::file_size(share.mountPoint() / "Docs" / "notes.txt"), 24u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, wait);
}

TEST_F(FuseShareTest, WhatIsWrittenThroughTheShareLandsInTheBacking) {
    FuseShare share(mount, backing, {});
    const auto shared = share.mountPoint();
    TestSupport::writeFile(shared / "Docs" / "export.json.tmp", "{}");
    std::filesystem::rename(shared / "Docs" / "export.json.tmp", shared / "Docs" / "export.json");
    std::filesystem::create_directory(shared / "New");
    std::filesystem::rename(shared / "Other", shared / "New" / "Moved");
    std::filesystem::remove(shared / "Docs" / "notes.txt");

    EXPECT_EQ(TestSupport::readFile(backing / "Docs" / "export.json"), "{}");
    EXPECT_FALSE(std::filesystem::exists(backing / "Docs" / "export.json.tmp"));
    EXPECT_FALSE(std::filesystem::exists(backing / "Docs" / "notes.txt"));
    EXPECT_EQ(TestSupport::readFile(shared / "New" / "Moved" / "a.txt"), "a");
    EXPECT_EQ(listingOf(shared / "Docs"), 3); // ".", ".." and export.json
}

// The folder's lock stays with the reading the share holds, as on a network share: a lookup in that
// folder waits for it inside the kernel, while one elsewhere is answered.
TEST_F(FuseShareTest, AHeldListingKeepsALookupInItsFolderWaitingInTheKernel) {
    std::optional<FuseShare> share(std::in_place, mount, backing,
                                   FuseShare::Delays{.listing = FuseShare::never});
    Call listing([docs = mount / "Docs"] { return listingOf(docs); });
    ASSERT_TRUE(waitFor([&] { return listing.waitingIn(SYS_getdents64); }, 10s));
    Call lookup([notes = mount / "Docs" / "notes.txt"] { return statOf(notes); });

    EXPECT_EQ(statOf(mount / "Other" / "a.txt"), 0);
    // The lookup is held in the kernel, behind the folder's lock, not merely slow to start.
    ASSERT_TRUE(
        waitFor([&] { return lookup.waitingIn(SYS_newfstatat) || lookup.waitingIn(SYS_statx); }, 10s));
    EXPECT_FALSE(lookup.done());
    EXPECT_FALSE(listing.done());

    share.reset();
    ASSERT_TRUE(waitFor([&] { return lookup.done() && listing.done(); }));
    EXPECT_EQ(listing.result(), -1);
}

TEST_F(FuseShareTest, ALookupThatNeverAnswersIsLetGoWhenTheShareEnds) {
    std::optional<FuseShare> share(std::in_place, mount, backing,
                                   FuseShare::Delays{.lookup = FuseShare::never});
    Call lookup([docs = mount / "Docs"] { return statOf(docs); });
    ASSERT_TRUE(
        waitFor([&] { return lookup.waitingIn(SYS_newfstatat) || lookup.waitingIn(SYS_statx); }, 10s));

    share.reset();
    ASSERT_TRUE(waitFor([&] { return lookup.done(); }));
    EXPECT_EQ(lookup.result(), -1);
    EXPECT_THAT(lookup.error(), testing::AnyOf(ENOTCONN, ECONNABORTED)); // as the kernel names an abort
}

// A process killed while a share holds its request ends at once, as a network share's client lets it
// go, even when a signal it handles came first: the kernel interrupts the request at the first signal
// and waits for the answer to a request its server has read whatever comes next. The signal it handles
// leaves the request held.
TEST_F(FuseShareTest, AProcessKilledWhileItsRequestIsHeldEndsAtOnce) {
    FuseShare share(mount, backing, {.lookup = FuseShare::never});
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGUSR1, [](int) {});
        statOf(mount / "Docs");
        ::_exit(0);
    }
    const auto waiting = [&] {
        std::ifstream current("/proc/" + std::to_string(child) + "/syscall");
        long found = -1;
        return current >> found && (found == SYS_newfstatat || found == SYS_statx);
    };
    ASSERT_TRUE(waitFor(waiting, 10s));
    int status = 0;
    const auto ended = [&] { return ::waitpid(child, &status, WNOHANG) == child; };
    ::kill(child, SIGUSR1);
    EXPECT_FALSE(waitFor(ended, 300ms)) << "a handled signal let the request go";
    ::kill(child, SIGKILL);
    EXPECT_TRUE(waitFor(ended, 10s));
    EXPECT_TRUE(WIFSIGNALED(status));
}

} // namespace
