#include "StorageFixture.h"

#include <sys/stat.h>

#include <functional>
#include <numeric>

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
        applied.clear();
        return storage;
    }
};

// Whatever stands where the file was, a save is refused like a failed write: it returns false
// without throwing, keeps the change as one "unsaved" backup, hands the last good document back
// and says why; the re-read of the same unusable file that follows does not take that message away.
TEST_F(ConfigurationStorageRefusal, ASaveOverAnUnusableFileBacksUpRollsBackAndSaysSo) {
    const std::vector<std::pair<const char *, std::function<void()>>> kinds{
        {"deleted", [] {}},
        {"a folder", [&] { std::filesystem::create_directory(file()); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }},
        {"a link to a device", [&] { std::filesystem::create_symlink("/dev/null", file()); }},
    };
    for (const auto &[name, make] : kinds) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(local());
        auto storage = loaded(marked("start"));
        ASSERT_TRUE(storage->ready());
        std::filesystem::remove(file());
        make();
        bool saved = true;
        EXPECT_NO_THROW(saved = storage->save(marked("off")));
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
        EXPECT_FALSE(storage->save(marked("change " + std::to_string(i))));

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
    ASSERT_EQ(lastApplied(), "start");

    EXPECT_TRUE(storage->save(marked("changed")));
    EXPECT_EQ(storage->error(), std::nullopt);
    ASSERT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(file())));
    EXPECT_EQ(std::filesystem::read_symlink(file()), linked);
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(linked))), "changed");
    EXPECT_TRUE(storage->save(marked("again"))) << "the next save knows what it wrote";
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(linked))), "again");
}

} // namespace

} // namespace ConfigurationStorageRefusalTests
