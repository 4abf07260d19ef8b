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

// Only the last component is held back: a link on the way is followed as any path follows it, and
// the folder is shown as named.
TEST_F(OutputFolderSpelling, ALinkOnTheWayIsFollowed) {
    for (const bool create : {false, true}) {
        SCOPED_TRACE(create ? "created" : "existing");
        const auto given = root / "link" / (create ? "new" : "x");
        const auto folder = Base::OutputFolder::open(given, create);
        EXPECT_EQ(folder.given(), given);
        EXPECT_TRUE(fs::equivalent(folder.path(), root / "theirs" / given.filename()));
    }
}

// A folder named with control characters is used as named, but every line that shows it keeps
// them escaped: a line break in the name never starts a line of its own, an override never turns
// the rest of the line around.
TEST_F(OutputFolderSpelling, ControlCharactersInTheNameNeverLeaveTheirLine) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"a\nPASS: 99 cases", "a\\nPASS: 99 cases"},
        {"a\r\tb", "a\\r\\tb"},
        {"esc\x1B[2J del\x7F", "esc\\x1B[2J del\\x7F"},
        {"nel\u0085 ls\u2028 rlo\u202E lri\u2066 alm\u061C",
         "nel\\u{85} ls\\u{2028} rlo\\u{202E} lri\\u{2066} alm\\u{61C}"},
        {"塔芬 é \xFF\xC2", "塔芬 é \xFF\xC2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        const auto folder = Base::OutputFolder::open(root / c.name, true);
        EXPECT_TRUE(fs::is_directory(root / c.name));
        EXPECT_EQ(folder.given(), root / c.name);
        EXPECT_EQ(folder.shown(), root / c.shown);
        const auto file = (folder.path() / "result.json").string();
        EXPECT_EQ(Base::OutputFolder::givenText("at " + file),
                  "at " + (root / c.name / "result.json").string());
        EXPECT_EQ(Base::OutputFolder::shownText("at " + file),
                  "at " + (root / c.shown / "result.json").string());
    }
    EXPECT_EQ(Base::OutputFolder::shownText("无法打开\n文件夹"), "无法打开\\n文件夹");
}

} // namespace
