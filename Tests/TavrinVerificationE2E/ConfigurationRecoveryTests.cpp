#include "VerificationSession.h"

#include <gtest/gtest.h>

#include <fstream>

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
