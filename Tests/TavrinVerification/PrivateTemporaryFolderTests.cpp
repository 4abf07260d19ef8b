/*
 * Checks that creating a private folder yields one only its user can enter, accepts such a folder
 * again, and refuses a link, a file or a folder open to others. Both tests go through refusal,
 * which turns the thrown error into text that can be compared.
 */
#include "Base/PrivateTemporaryFolder.h"

#include "Base/Error.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

using Base::PrivateTemporaryFolder;

// An empty result means the path was accepted. Exceptions of other types are not caught and fail
// the test.
std::string refusal(const std::filesystem::path &path) {
    try {
        PrivateTemporaryFolder::create(path);
    } catch (const Base::Error &error) {
        return error.description();
    }
    return {};
}

// lstat looks at a link itself rather than its target. The mask drops the file type and leaves the
// permission bits.
mode_t modeOf(const std::filesystem::path &path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 0777;
}

} // namespace

TEST(PrivateTemporaryFolder, IsCreatedForTheUserAlone) {
    TestSupport::TemporaryFolder parent;
    const auto folder = parent.path() / "run-1";
    EXPECT_EQ(refusal(folder), "");
    EXPECT_EQ(modeOf(folder), 0700u);
    // A folder of an earlier run of the same process identifier is ours and private: taken again.
    EXPECT_EQ(refusal(folder), "");
}

TEST(PrivateTemporaryFolder, APlantedPathIsRefusedAndLeftAsItWas) {
    TestSupport::TemporaryFolder parent;
    const auto elsewhere = parent.path() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    const auto link = parent.path() / "link";
    std::filesystem::create_directory_symlink(elsewhere, link);
    const auto file = parent.path() / "file";
    std::ofstream(file) << "x";
    // The mode is set explicitly after creation because the umask influences what create_directory
    // gives.
    const auto open = parent.path() / "open";
    std::filesystem::create_directory(open);
    std::filesystem::permissions(open, std::filesystem::perms(0755));

    const struct {
        std::filesystem::path path;
        const char *reason;
    } cases[] = {{link, "它是一个链接"}, {file, "它不是文件夹"}, {open, "其他用户可以访问它"}};
    for (const auto &c : cases)
        EXPECT_EQ(refusal(c.path),
                  "临时文件夹不安全，已拒绝使用：" + c.path.string() + "（" + c.reason + "）");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(modeOf(open), 0755u);
}
