#include "VerificationSession.h"

#include "Quenlar/ConfigurationDocument.h"
#include "SimDesktop/Protocol/CoordinationLayout.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace ConfigurationRecoveryTests {

namespace {

constexpr auto option = "--verify-configuration-recovery";

bool holdsRunFolder(const std::filesystem::path &folder) {
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().filename().string().starts_with("tavrin-configuration-recovery-"))
            return true;
    return false;
}

} // namespace

class ConfigurationRecovery : public VerificationSession {
protected:
    std::filesystem::path temporary() const { return output().parent_path() / "verify-tmp"; }

    // The run's folder is named by the program's process identifier, so the program is started
    // by a shell that becomes it (the same process) once told to: `arrange` lays out that folder
    // first, as the user's own private folder, the way the check accepts an existing one.
    Outcome runArranged(const std::function<void(const std::filesystem::path &cloudFile)> &arrange) {
        std::filesystem::create_directories(temporary());
        auto &process = start("/bin/sh",
                              {"-c", "read go && exec \"$0\" \"$@\"",
                               inRoot("Applications/Tavrin.app/Contents/MacOS/Tavrin").string(), option},
                              {{"TMPDIR", temporary().string()}});
        const auto run = temporary() / ("tavrin-configuration-recovery-" + std::to_string(process.pid()));
        std::filesystem::create_directory(run);
        std::filesystem::permissions(run, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        arrange(run / "icloud" / "tavrin.json");
        EXPECT_TRUE(process.send("go"));
        return finish(process);
    }
};

TEST_F(ConfigurationRecovery, AnIncompleteCloudFileReplacedByAValidOneIsPickedUpWithoutRestart) {
    std::filesystem::create_directories(temporary());
    const auto outcome = runMode(option, {{"TMPDIR", temporary().string()}});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.lines, std::vector<std::string>{
                                 "PASS: transient invalid cloud configuration recovered without restart"});
    EXPECT_FALSE(holdsRunFolder(temporary()));
    expectUserFilesUntouched();
}

TEST_F(ConfigurationRecovery, ATemporaryFolderThatCannotHoldTheRunFailsWithStatusOneAndLeavesNothing) {
    // TMPDIR names a file: the run's folder cannot be made below it.
    const auto notAFolder = output().parent_path() / "not-a-folder";
    std::ofstream(notAFolder) << "x";
    const auto outcome = runMode(option, {{"TMPDIR", notAFolder.string()}});
    ASSERT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.lines.empty());
    EXPECT_TRUE(outcome.errors.starts_with("FAIL: 无法创建临时文件夹 " + notAFolder.string() +
                                           "/tavrin-configuration-recovery-"))
        << outcome.errors;
    EXPECT_FALSE(holdsRunFolder(output().parent_path()));
    expectUserFilesUntouched();
}

// The storage finds a valid document where the check expects none, as a storage that took a
// missing file for a loaded one would: the first phase fails and the run's folder stays.
TEST_F(ConfigurationRecovery, AStorageLoadedBeforeAnyCloudFileFailsTheFirstPhase) {
    std::filesystem::path run;
    const auto outcome = runArranged([&](const std::filesystem::path &cloudFile) {
        run = cloudFile.parent_path().parent_path();
        TestSupport::writeFile(cloudFile, Quenlar::ConfigurationDocument().encoded());
    });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.lines.empty());
    EXPECT_EQ(outcome.errors, "FAIL: 缺失的云配置被错误地当作已加载\n");
    EXPECT_TRUE(std::filesystem::is_directory(run));
}

// The cloud drive holds an unresolved conflict version of the file, so every reading attempt of
// the storage is refused and the valid file is never adopted: the run fails after its wait.
TEST_F(ConfigurationRecovery, AFileTheStorageCannotAdoptFailsTheRecovery) {
    const auto outcome = runArranged([&](const std::filesystem::path &cloudFile) {
        TestSupport::writeFile(
            SimDesktop::CoordinationLayout::versionsFolder(root(), cloudFile) / "version-1", "{}");
    });
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.lines.empty());
    EXPECT_EQ(outcome.errors, "FAIL: 云配置替换为有效文件后没有自动恢复\n");
}

} // namespace ConfigurationRecoveryTests
