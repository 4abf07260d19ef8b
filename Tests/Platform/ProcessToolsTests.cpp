#include "Platform/ProcessTools.h"

#include "Platform/ChildSignals.h"

#include "Base/Error.h"

#include "Support/FinishTask.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace std::chrono_literals;
using Platform::ToolLimits;
using Platform::ToolResult;

namespace {

// A tool stand-in: a shell script installed where the system path "/Applications/<name>" lands in
// the root, so every run also proves the path was resolved into it. It writes its process
// identifier beside itself first.
struct Tool {
    std::string name;
    std::string script;
};

const Tool flood{"flood", "head -c 1048576 /dev/zero | tr '\\0' x; echo >&2 done"};
const Tool hang{"hang", "exec sleep 30"};
const Tool stubborn{"stubborn", "trap '' TERM; while :; do sleep 0.05; done"};
const Tool failing{"failing", "echo oops >&2; exit 3"};
const Tool quick{"quick", "exit 0"};

enum class Form { awaited, blocking };

using Signals = std::vector<std::pair<pid_t, int>>;

class ProcessToolsTest : public ::testing::TestWithParam<Form> {
protected:
    static std::string caseName() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::ranges::replace(name, '/', '-');
        return name;
    }
    // One folder per case: a parameterised case's name holds a "/", which would nest it.
    std::filesystem::path root = std::filesystem::temp_directory_path() /
                                 ("process-tools-" + std::to_string(::getpid()) + "-" + caseName());
    Platform::SystemPaths paths{root};
    // Every signal the runs send; one for anything but a tool would reach this test's whole process
    // group, so it is recorded and never sent.
    Signals sent;
    Platform::ProcessTools tools{paths, {}, [this](pid_t pid, int signal) {
                                     sent.emplace_back(pid, signal);
                                     return pid > 0 ? ::kill(pid, signal) : -1;
                                 }};
    // The awaited form runs on a loop that always has work.
    QTimer busy;

    void SetUp() override {
        std::filesystem::create_directories(root / "Applications");
        for (const Tool &tool : {flood, hang, stubborn, failing, quick}) {
            const auto file = root / "Applications" / tool.name;
            std::ofstream(file) << "#!/bin/sh\necho $$ > \"$0.pid\"\n" << tool.script << "\n";
            std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        }
        busy.callOnTimeout([] {});
        if (GetParam() == Form::awaited)
            busy.start(0);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // With `held`, the thread (and so its event loop) is held from the start until the tool has
    // ended and its time-out has passed, as on a loaded machine: the tool's end and its due
    // watchdog then reach the loop in the same turn.
    ToolResult run(const Tool &tool, ToolLimits limits, bool held = false) {
        const std::string path = "/Applications/" + tool.name;
        if (GetParam() == Form::blocking)
            return tools.runBlocking(path, {}, limits);
        auto task = tools.runLimited(path, {}, limits);
        if (held) {
            const auto due = std::chrono::steady_clock::now() + limits.timeout;
            siginfo_t ended{};
            EXPECT_EQ(::waitid(P_ALL, 0, &ended, WEXITED | WNOWAIT), 0);
            std::this_thread::sleep_until(due);
        }
        return TestSupport::finish(std::move(task));
    }

    pid_t pidOf(const Tool &tool) {
        pid_t pid = 0;
        std::ifstream(root / "Applications" / (tool.name + ".pid")) >> pid;
        return pid;
    }
};

TEST_P(ProcessToolsTest, OutputLargerThanAPipeIsReadWhileTheToolRuns) {
    const auto result = run(flood, {});
    EXPECT_EQ(result.ending(), "exited with status 0");
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.standardOutput.size(), 1048576u);
    EXPECT_EQ(result.standardError, "done\n");
}

TEST_P(ProcessToolsTest, AStatusIsReportedAsTheToolSetIt) {
    const auto result = run(failing, {});
    EXPECT_EQ(result.ending(), "exited with status 3");
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.standardError, "oops\n");
}

TEST_P(ProcessToolsTest, AToolPastItsTimeOutEndsByTheSignalAndSaysSo) {
    const auto started = std::chrono::steady_clock::now();
    const auto result = run(hang, {200ms, SIGTERM, 5s});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_TRUE(result.timedOut);
    EXPECT_TRUE(result.crashed);
    EXPECT_EQ(result.exitStatus, SIGTERM);
    EXPECT_EQ(result.ending(), "terminated by signal 15");
    EXPECT_EQ(sent, (Signals{{pidOf(hang), SIGTERM}}));
}

TEST_P(ProcessToolsTest, AToolThatIgnoresTheSignalIsKilledAfterTheGrace) {
    const auto started = std::chrono::steady_clock::now();
    // A second for the shell to set its trap, even on a loaded machine.
    const auto result = run(stubborn, {1s, SIGTERM, 300ms});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 1300ms);
    EXPECT_LT(took, 5s);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.ending(), "terminated by signal 9");
    EXPECT_EQ(sent, (Signals{{pidOf(stubborn), SIGTERM}, {pidOf(stubborn), SIGKILL}}));
}

// An ended tool is neither signalled nor reported as timed out, even when its time-out came due
// before the loop saw the end; the blocking form has no loop to hold and is bounded as usual.
TEST_P(ProcessToolsTest, AToolThatEndedIsNeverSignalled) {
    const auto result =
        run(quick, GetParam() == Form::awaited ? ToolLimits{50ms, SIGTERM, 50ms} : ToolLimits{}, true);
    EXPECT_EQ(result.ending(), "exited with status 0");
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(sent, Signals{});
}

// A caller that gives up (its action was cancelled) ends the tool at once with the run's signal,
// long before the bound.
TEST_P(ProcessToolsTest, ACancelledRunEndsItsToolAtOnce) {
    if (GetParam() == Form::blocking)
        GTEST_SKIP() << "a blocking run has no loop to hear the cancellation";
    const auto started = std::chrono::steady_clock::now();
    const auto cancel = std::make_shared<Platform::CancelToken>();
    auto task = tools.runLimited("/Applications/hang", {}, {30s, SIGTERM, 5s, cancel});
    cancel->cancel();
    const auto result = TestSupport::finish(std::move(task));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.ending(), "terminated by signal 15");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, SIGTERM);
}

TEST_P(ProcessToolsTest, AToolThatCannotStartThrows) {
    EXPECT_THROW(run({"missing", ""}, {}), Base::Error);
}

INSTANTIATE_TEST_SUITE_P(ProcessTools, ProcessToolsTest, ::testing::Values(Form::awaited, Form::blocking),
                         [](const auto &info) {
                             return info.param == Form::awaited ? "Awaited" : "Blocking";
                         });

// A child that has ended but is not collected yet no longer runs, though its QProcess says so
// until the loop hears of the end: a signal for it could reach a process that took its number.
TEST(ChildStillRuns, AnEndedChildNotYetCollectedNoLongerRuns) {
    QProcess child;
    child.start("/bin/sh", {"-c", "read line"});
    ASSERT_TRUE(child.waitForStarted());
    const auto pid = static_cast<pid_t>(child.processId());
    EXPECT_TRUE(Platform::childStillRuns(child, pid));
    child.closeWriteChannel(); // the shell reads the end of its input and exits
    siginfo_t ended{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT), 0);
    ASSERT_EQ(child.state(), QProcess::Running);
    EXPECT_FALSE(Platform::childStillRuns(child, pid));
    EXPECT_TRUE(child.waitForFinished());
}

// 0 and -1 name process groups (ours, every process we may signal): the kill refuses them. Signal
// 0 only asks, so an unguarded kill would answer 0 here and harm nothing.
TEST(RecordedKill, NeverNamesAProcessGroup) {
    for (const pid_t pid : {0, -1, -static_cast<pid_t>(::getpgrp())}) {
        errno = 0;
        EXPECT_EQ(Platform::recordedKill(pid, 0), -1) << pid;
        EXPECT_EQ(errno, ESRCH) << pid;
    }
}

// The record is written at a time-out, on the caller's thread, which may be the main thread. A FIFO
// at its name, with or without a reader, must neither hold the caller nor take the line; a regular
// file takes it.
TEST(RecordedKill, OnlyARegularFileTakesTheRecordAndNothingHoldsTheCaller) {
    enum class Shape { file, fifo, fifoWithReader };
    const auto folder =
        std::filesystem::temp_directory_path() / ("recorded-kill-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto record = folder / "signals";
    for (const Shape shape : {Shape::file, Shape::fifo, Shape::fifoWithReader}) {
        SCOPED_TRACE(static_cast<int>(shape));
        std::filesystem::remove(record);
        if (shape != Shape::file) {
            ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
        }
        const int reader =
            shape == Shape::fifoWithReader ? ::open(record.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        ::setenv("TAVRIN_SIGNAL_RECORD", record.c_str(), 1);
        auto caller = std::async(std::launch::async, [] { return Platform::recordedKill(::getpid(), 0); });
        const bool returned = caller.wait_for(10s) == std::future_status::ready;
        EXPECT_TRUE(returned);
        // A caller held at the open is let go, so the case ends either way.
        const int release = returned ? -1 : ::open(record.c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_EQ(caller.get(), 0);
        ::unsetenv("TAVRIN_SIGNAL_RECORD");
        for (const int end : {reader, release})
            if (end >= 0) {
                char byte = 0;
                EXPECT_LE(::read(end, &byte, 1), 0);
                ::close(end);
            }
        if (shape == Shape::file) {
            std::string sender;
            std::ifstream(record) >> sender;
            EXPECT_EQ(sender, std::to_string(::getpid()));
        }
    }
    std::filesystem::remove_all(folder);
}

} // namespace
