#include "Platform/ProcessTools.h"

#include "Base/Error.h"

#include "Support/FinishTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
using Platform::ToolLimits;
using Platform::ToolResult;

namespace {

// A tool stand-in: a shell script installed where the system path "/Applications/<name>" lands in
// the root, so every run also proves the path was resolved into it.
struct Tool {
    std::string name;
    std::string script;
};

const Tool flood{"flood", "head -c 1048576 /dev/zero | tr '\\0' x; echo >&2 done"};
const Tool hang{"hang", "exec sleep 30"};
const Tool stubborn{"stubborn", "trap '' TERM; while :; do sleep 0.05; done"};
const Tool failing{"failing", "echo oops >&2; exit 3"};

enum class Form { awaited, blocking };

class ProcessToolsTest : public ::testing::TestWithParam<Form> {
protected:
    std::filesystem::path root = std::filesystem::temp_directory_path() /
                                 ("process-tools-" + std::to_string(::getpid()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Platform::SystemPaths paths{root};
    Platform::ProcessTools tools{paths};

    void SetUp() override {
        std::filesystem::create_directories(root / "Applications");
        for (const Tool &tool : {flood, hang, stubborn, failing}) {
            const auto file = root / "Applications" / tool.name;
            std::ofstream(file) << "#!/bin/sh\n" << tool.script << "\n";
            std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        }
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    ToolResult run(const Tool &tool, ToolLimits limits) {
        const std::string path = "/Applications/" + tool.name;
        if (GetParam() == Form::blocking)
            return tools.runBlocking(path, {}, limits);
        return TestSupport::finish(tools.runLimited(path, {}, limits));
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
}

TEST_P(ProcessToolsTest, AToolThatCannotStartThrows) {
    EXPECT_THROW(run({"missing", ""}, {}), Base::Error);
}

INSTANTIATE_TEST_SUITE_P(ProcessTools, ProcessToolsTest, ::testing::Values(Form::awaited, Form::blocking),
                         [](const auto &info) {
                             return info.param == Form::awaited ? "Awaited" : "Blocking";
                         });

} // namespace
