// The server's removal of what a session leaves: never through a link, and tried again while an
// entry that is still being written stands.
#include "SimDesktop/Server/System/FileUtil.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

bool stands(const fs::path &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

// Links anywhere in the tree are removed themselves; what they lead to stays whole.
TEST(FileUtilRemoval, NeverFollowsALink) {
    TestSupport::TemporaryFolder folder;
    const fs::path theirs = folder / "theirs";
    fs::create_directories(theirs / "inner");
    writeFile(theirs / "1.frame", "their pixels");
    writeFile(theirs / "inner" / "notes", "their notes");
    const fs::path tree = folder / "tree";
    fs::create_directories(tree / "windows");
    writeFile(tree / "windows" / "2.frame", "pixels");
    fs::create_directory_symlink(theirs, tree / "windows" / "1.frame");
    fs::create_directory_symlink(theirs, tree / "programs");
    fs::create_symlink(theirs / "1.frame", tree / "app");
    fs::create_symlink(tree / "loop", tree / "loop");
    fs::create_directory_symlink(theirs, folder / "link");

    EXPECT_FALSE(SimDesktop::FileUtil::removeTree(tree));
    EXPECT_FALSE(stands(tree));
    EXPECT_FALSE(SimDesktop::FileUtil::removeTree(folder / "link"));
    EXPECT_FALSE(stands(folder / "link"));
    EXPECT_EQ(readFile(theirs / "1.frame"), "their pixels");
    EXPECT_EQ(readFile(theirs / "inner" / "notes"), "their notes");
    EXPECT_FALSE(SimDesktop::FileUtil::removeTree(folder / "missing")) << "nothing to remove is no error";
}

// An entry that becomes removable only a moment later (a program still writing its last window
// image into it) is removed once it can be; one that never can is given up after a bound.
TEST(FileUtilRemoval, IsTriedAgainWhileTheEntryStands) {
    struct Case {
        const char *name;
        int refusals; // attempts refused before the entry can go
        int attempts;
        bool gone;
    };
    const Case cases[] = {
        {"at once", 0, 1, true}, {"a moment later", 3, 4, true}, {"never", 1000, 51, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TemporaryFolder folder;
        const fs::path entry = folder / "windows";
        fs::create_directories(entry);
        writeFile(entry / "1.frame", "pixels");
        int attempts = 0;
        const auto remove = [&](const fs::path &path) {
            if (attempts++ < c.refusals)
                return std::make_error_code(std::errc::directory_not_empty);
            return SimDesktop::FileUtil::removeTree(path);
        };
        if (c.gone)
            EXPECT_NO_THROW(SimDesktop::FileUtil::removeRetrying(entry, remove));
        else
            EXPECT_THROW(SimDesktop::FileUtil::removeRetrying(entry, remove), fs::filesystem_error);
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(stands(entry), !c.gone);
    }
}
