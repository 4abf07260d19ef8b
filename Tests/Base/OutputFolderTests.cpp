#include "Base/OutputFolder.h"

#include "Base/Error.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace {

class OutputFolderSpelling : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/BaseOutputFolderTests.XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root = name;
        fs::create_directory(root / "mine");
        fs::permissions(root / "mine", fs::perms::owner_all);
        fs::create_directory(root / "theirs");
        fs::create_directory(root / "theirs" / "x");
        fs::create_directory_symlink(root / "theirs", root / "link");
    }
    void TearDown() override { fs::remove_all(root); }

    std::vector<std::string> listing(const fs::path &folder) const {
        std::vector<std::string> names;
        for (const auto &entry : fs::recursive_directory_iterator(folder))
            names.push_back(fs::relative(entry.path(), folder).string());
        std::ranges::sort(names);
        return names;
    }

    fs::path root;
};

// A link at the end of the name is refused however the name reaches it: "." and ".." are read as
// written, not by passing through the link, so the folder it leads to is never opened, created in
// or shown. The same spellings of a folder of one's own name that folder.
TEST_F(OutputFolderSpelling, ALinkIsRefusedAndAFolderTakenWhateverDotsAndSeparatorsFollow) {
    struct Case {
        std::string given; // below the test's folder
        bool create;
        std::string shown; // "" = refused as a link at "link"
    };
    const Case cases[] = {
        {"link", false, ""},          {"link/", false, ""},
        {"link/.", false, ""},        {"link/./", false, ""},
        {"link//.//", false, ""},     {"link/x/..", false, ""},
        {"link/new/..", true, ""},    {"link/.", true, ""},
        {"mine/../link", false, ""},  {"mine/.", false, "mine"},
        {"mine/x/..", false, "mine"}, {"./mine/", false, "mine"},
        {"made/.", true, "made"},     {"made/deeper/../", true, "made"},
    };
    const auto theirs = listing(root / "theirs");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given + (c.create ? " (created)" : ""));
        const auto given = root.string() + "/" + c.given;
        try {
            const auto folder = Base::OutputFolder::open(given, c.create);
            EXPECT_EQ(folder.shown(), root / c.shown);
            EXPECT_TRUE(fs::equivalent(folder.path(), root / c.shown));
        } catch (const Base::Error &error) {
            EXPECT_EQ(c.shown, "");
            EXPECT_EQ(error.description(),
                      "输出文件夹不安全，已拒绝使用：" + (root / "link").string() + "（它是一个链接）");
        }
        EXPECT_EQ(listing(root / "theirs"), theirs);
    }
    EXPECT_FALSE(fs::exists(root / "made" / "deeper"));
}

} // namespace
