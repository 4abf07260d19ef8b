#include "StorageFixture.h"

#include "Base/Text.h"
#include "Base/Uuid.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <numeric>
#include <set>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace ConfigurationStorageRefusalTests {

namespace {

using namespace TavrinStorageTests;
using Quenlar::ConfigurationDocument;

constexpr const char *saveFailed = "保存失败，已恢复上次有效配置：";
constexpr const char *backedUp = " 未保存的修改已备份到本机。";

class ConfigurationStorageRefusal : public StorageFixture {
protected:
    std::filesystem::path file() const { return local() / "tavrin.json"; }
    // A storage that loaded `document` from the file.
    std::unique_ptr<Tavrin::ConfigurationStorage> loaded(const ConfigurationDocument &document) {
        std::filesystem::create_directories(local());
        writeFile(file(), document.encoded());
        auto storage = makeStorage();
        storage->start(marked("seed"), std::nullopt);
        settle(*storage);
        applied.clear();
        return storage;
    }
};

// Whatever stands where the file was, a save is refused like a failed write: it returns false
// without throwing, keeps the change as one "unsaved" backup, hands the last good document back
// and says why; the re-read of the same unusable file that follows does not take that message away,
// the one that finds the good file back does.
TEST_F(ConfigurationStorageRefusal, ASaveOverAnUnusableFileBacksUpRollsBackAndSaysSo) {
    const std::vector<std::pair<const char *, std::function<void()>>> kinds{
        {"deleted", [] {}},
        {"a folder", [&] { std::filesystem::create_directory(file()); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }},
        {"a link to a device", [&] { std::filesystem::create_symlink("/dev/null", file()); }},
        {"a link loop", [&] { std::filesystem::create_symlink(file(), file()); }},
        {"a link to nothing", [&] { std::filesystem::create_symlink(local() / "gone.json", file()); }},
    };
    for (const auto &[name, make] : kinds) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(local());
        auto storage = loaded(marked("start"));
        ASSERT_TRUE(storage->ready());
        std::filesystem::remove(file());
        make();
        bool saved = true;
        EXPECT_NO_THROW(saved = saveSettled(*storage, marked("off")));
        EXPECT_FALSE(saved);
        const auto error = storage->error().value_or("");
        EXPECT_TRUE(error.starts_with(saveFailed) && error.ends_with(backedUp)) << error;
        EXPECT_EQ(lastApplied(), "start");
        const auto copies = backupsNamed("unsaved-");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(copies[0]))), "off");

        storage->poll();
        EXPECT_TRUE(TestSupport::waitFor([&] { return !storage->rereading(); }));
        EXPECT_EQ(storage->error().value_or(""), error) << "after the re-read";

        std::filesystem::remove_all(file());
        writeFile(file(), marked("start").encoded());
        storage->poll();
        EXPECT_TRUE(TestSupport::waitFor([&] { return !storage->rereading(); }));
        EXPECT_EQ(storage->error(), std::nullopt) << "the good file is back";
    }
}

// A large document refused again and again (a half-finished hand edit in the file) keeps the
// newest few refused changes, the latest among them, and leaves other files of the folder alone.
TEST_F(ConfigurationStorageRefusal, RefusedSavesOfALargeDocumentKeepABoundedBackupFolder) {
    auto large = marked("start");
    large._guide["notes"] = std::string(4'000'000, 'n');
    auto storage = loaded(large);
    ASSERT_TRUE(storage->ready()) << storage->error().value_or("");
    const auto good = readFile(file());
    writeFile(file(), good.substr(0, good.size() / 2));
    std::filesystem::create_directories(backups());
    const auto users = backups() / "unsaved-notes.json";
    writeFile(users, "mine");

    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(saveSettled(*storage, marked("change " + std::to_string(i))));

    const auto copies = backupsNamed("unsaved-");
    EXPECT_EQ(copies.size(), Tavrin::ConfigurationStorage::unsavedBackupsKept + 1) << "ours and the user's";
    const auto bytes = std::accumulate(copies.begin(), copies.end(), std::uintmax_t{0},
                                       [](auto sum, const auto &copy) { return sum + file_size(copy); });
    EXPECT_LE(bytes, Tavrin::ConfigurationStorage::unsavedBackupsKept * ConfigurationDocument::sizeCap);
    EXPECT_EQ(readFile(users), "mine");
    bool latestKept = false;
    for (const auto &copy : copies)
        latestKept = latestKept ||
                     (copy != users && markOf(ConfigurationDocument::decode(readFile(copy))) == "change 19");
    EXPECT_TRUE(latestKept);
}

// The bound goes by when each backup was written, not by the date in its name: backups named ahead
// by hand, or written while the clock was ahead and then put right, are older than a refusal made
// now and go first. A name the storage does not write, its UUID spelled otherwise, is never removed
// however old it is.
TEST_F(ConfigurationStorageRefusal, TheBackupBoundGoesByWhenEachWasWrittenAndRemovesOnlyItsOwn) {
    using Clock = std::filesystem::file_time_type::clock;
    const auto hour = std::chrono::hours(1);
    const struct {
        const char *name;
        Clock::duration written; // from now
    } cases[] = {
        {"named ahead, written an hour ago", -hour},
        {"named and written a year ahead", 24 * 365 * hour},
    };
    const auto plant = [&](const std::string &uuid, const std::string &seconds, Clock::duration written) {
        const auto path = backups() / ("unsaved-" + seconds + "-" + uuid + ".json");
        writeFile(path, marked("planted").encoded());
        std::filesystem::last_write_time(path, Clock::now() + written);
        return path;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(local());
        auto storage = loaded(marked("start"));
        writeFile(file(), "{ half an edit"); // every save is refused
        std::filesystem::create_directories(backups());
        for (int i = 0; i < 4; ++i)
            plant(Base::Uuid::random().string(), "99999999999", c.written);
        std::vector<std::filesystem::path> notOurs;
        for (auto uuid = Base::Uuid::random().string();
             const auto &spelling : {Base::Text::lowercased(uuid), "{" + uuid + "}"})
            notOurs.push_back(plant(spelling, "1000000000", -1000 * hour));

        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(saveSettled(*storage, marked("change " + std::to_string(i))));

        std::multiset<std::string> kept;
        for (const auto &copy : backupsNamed("unsaved-"))
            if (std::find(notOurs.begin(), notOurs.end(), copy) == notOurs.end())
                kept.insert(markOf(ConfigurationDocument::decode(readFile(copy))));
        EXPECT_EQ(kept,
                  (std::multiset<std::string>{"change 0", "change 1", "change 2", "change 3", "change 4"}));
        for (const auto &other : notOurs)
            EXPECT_TRUE(std::filesystem::exists(other)) << other;
    }
}

// A save gives the new file what the old one had: who owns it and who may read it, whether it is
// the file at the name or the one a link there points to.
TEST_F(ConfigurationStorageRefusal, ASaveKeepsWhoMayReadTheFile) {
    const auto linked = root() / "dotfiles" / "tavrin.json";
    const struct {
        const char *name;
        std::filesystem::path written;
    } cases[] = {{"the file", file()}, {"a linked file", linked}};
    // Another owner can be given only by the superuser; any other process keeps its own.
    const bool mayGiveOwners = ::geteuid() == 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(local());
        std::filesystem::create_directories(local());
        std::filesystem::create_directories(linked.parent_path());
        writeFile(c.written, marked("start").encoded());
        if (c.written != file())
            std::filesystem::create_symlink(c.written, file());
        ASSERT_EQ(::chmod(c.written.c_str(), 0600), 0);
        if (mayGiveOwners) {
            ASSERT_EQ(::chown(c.written.c_str(), 4321, 4321), 0);
        }
        auto storage = makeStorage();
        storage->start(marked("seed"), std::nullopt);
        settle(*storage);
        ASSERT_EQ(lastApplied(), "start");

        ASSERT_TRUE(storage->save(marked("changed")));
        settle(*storage);
        struct stat after {};
        ASSERT_EQ(::stat(c.written.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, 0600u);
        if (mayGiveOwners) {
            EXPECT_EQ(after.st_uid, 4321u);
            EXPECT_EQ(after.st_gid, 4321u);
        }
        EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(c.written))), "changed");
        EXPECT_EQ(std::filesystem::is_symlink(std::filesystem::symlink_status(file())), c.written != file());
    }
}

// A configuration linked from the data folder into another folder stays linked: the save goes
// into the linked file.
TEST_F(ConfigurationStorageRefusal, ALinkedFileIsStillALinkAfterASave) {
    const auto linked = root() / "dotfiles" / "tavrin.json";
    std::filesystem::create_directories(linked.parent_path());
    writeFile(linked, marked("start").encoded());
    std::filesystem::create_directories(local());
    std::filesystem::create_symlink(linked, file());
    auto storage = makeStorage();
    storage->start(marked("seed"), std::nullopt);
    settle(*storage);
    ASSERT_EQ(lastApplied(), "start");

    EXPECT_TRUE(storage->save(marked("changed")));
    settle(*storage);
    EXPECT_EQ(storage->error(), std::nullopt);
    ASSERT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(file())));
    EXPECT_EQ(std::filesystem::read_symlink(file()), linked);
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(linked))), "changed");
    EXPECT_TRUE(saveSettled(*storage, marked("again"))) << "the next save knows what it wrote";
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(linked))), "again");
}

} // namespace

} // namespace ConfigurationStorageRefusalTests
