#include "Base/Error.h"
#include "Base/Files.h"
#include "Base/HeldFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A session's folder with a folder a person chose ("share") and, beside it, a folder outside the
// session ("outside") that a hostile process may point a link at.
class HeldFolders : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/BaseHeldFolderTests.XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        top = name;
        fs::create_directories(top / "session" / "share");
        fs::create_directories(top / "outside");
    }
    void TearDown() override { fs::remove_all(top); }

    fs::path share() const { return top / "session" / "share"; }
    fs::path outside() const { return top / "outside"; }
    static std::vector<std::string> names(const fs::path &folder) {
        std::vector<std::string> found;
        for (const auto &entry : fs::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    static void write(const fs::path &file, const std::string &bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }

    fs::path top;
};

} // namespace

// Whatever stands at the folder's path after it was held, the writes land in the folder held, and
// nothing is written or left anywhere else.
TEST_F(HeldFolders, WritesLandInTheFolderHeldWhateverIsSwappedAtItsPath) {
    const struct {
        const char *name;
        std::function<void(const fs::path &share, const fs::path &outside)> swap;
    } swaps[] = {{"a link out of the session",
                  [](const fs::path &share, const fs::path &outside) {
                      fs::rename(share, share.string() + ".moved");
                      fs::create_directory_symlink(outside, share);
                  }},
                 {"a relative link out of the session",
                  [](const fs::path &share, const fs::path &) {
                      fs::rename(share, share.string() + ".moved");
                      fs::create_directory_symlink("../../outside", share);
                  }},
                 {"another folder", [](const fs::path &share, const fs::path &) {
                      fs::rename(share, share.string() + ".moved");
                      fs::create_directory(share);
                  }}};
    for (const auto &swap : swaps) {
        SCOPED_TRACE(swap.name);
        const auto held = Base::HeldFolder::open(share());
        swap.swap(share(), outside());
        Base::Files::writeAtomically(held, "esc.json", "{}");
        Base::Files::writeAtomically(held, "esc.json", "{\"a\": 1}");
        const fs::path moved = share().string() + ".moved";
        EXPECT_EQ(names(moved), std::vector<std::string>{"esc.json"});
        EXPECT_EQ(Base::Files::readAll(moved / "esc.json"), "{\"a\": 1}");
        EXPECT_TRUE(Base::Files::holds(held, "esc.json", "{\"a\": 1}"));
        EXPECT_TRUE(names(outside()).empty());
        fs::remove(share());
        fs::remove_all(moved);
        fs::create_directory(share());
    }
}

// A link planted at the name is replaced, never followed, and what it leads to is neither read nor
// written; a regular file replaced lends the new one its mode.
TEST_F(HeldFolders, ALinkAtTheNameIsReplacedNeverFollowed) {
    const auto held = Base::HeldFolder::open(share());
    write(outside() / "victim.json", "{}");
    ::chmod((outside() / "victim.json").c_str(), 0600);
    fs::create_symlink(outside() / "victim.json", share() / "esc.json");
    EXPECT_FALSE(Base::Files::holds(held, "esc.json", "{}"));
    Base::Files::writeAtomically(held, "esc.json", "new");
    EXPECT_FALSE(fs::is_symlink(share() / "esc.json"));
    EXPECT_EQ(Base::Files::readAll(share() / "esc.json"), "new");
    EXPECT_EQ(Base::Files::readAll(outside() / "victim.json"), "{}");
    EXPECT_EQ(fs::status(share() / "esc.json").permissions() & fs::perms::group_read, fs::perms::group_read)
        << "the link's target lent its mode";

    ::chmod((share() / "esc.json").c_str(), 0600);
    Base::Files::writeAtomically(held, "esc.json", "again");
    struct stat info {};
    ASSERT_EQ(::stat((share() / "esc.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(names(share()), std::vector<std::string>{"esc.json"});
}

// Only a plain name stays in the folder held: anything that would lead out of it is refused, and
// nothing is written anywhere.
TEST_F(HeldFolders, ANameThatWouldLeaveTheFolderIsRefused) {
    const auto held = Base::HeldFolder::open(share());
    const std::vector<std::string> refused{
        "", ".", "..", "../outside/x.json", "sub/x.json", std::string("a\0b", 3)};
    for (const auto &name : refused) {
        try {
            Base::Files::writeAtomically(held, name, "x");
            ADD_FAILURE() << name << " was written";
        } catch (const Base::Error &error) {
            EXPECT_EQ(error.code(), EINVAL) << name;
        }
        EXPECT_THROW(Base::Files::holds(held, name, "x"), Base::Error) << name;
    }
    EXPECT_THROW(Base::Files::writeAtomically(Base::HeldFolder(), "x.json", "x"), Base::Error);
    EXPECT_TRUE(names(share()).empty());
    EXPECT_TRUE(names(outside()).empty());
}

// Holding asks for a folder; the descriptor goes with its last owner.
TEST_F(HeldFolders, HoldsOnlyAFolderAndLetsItGoOnce) {
    write(share() / "file", "x");
    EXPECT_THROW(Base::HeldFolder::open(share() / "file"), Base::Error);
    EXPECT_THROW(Base::HeldFolder::open(share() / "missing"), Base::Error);
    auto held = Base::HeldFolder::open(share());
    const int descriptor = held.descriptor();
    Base::HeldFolder moved = std::move(held);
    EXPECT_FALSE(held);
    EXPECT_EQ(moved.descriptor(), descriptor);
    EXPECT_EQ(moved.path(), share());
    moved = Base::HeldFolder();
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1) << "the folder is still held";
}
