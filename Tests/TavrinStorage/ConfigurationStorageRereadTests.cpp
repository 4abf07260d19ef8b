/*
 * Drives a configuration storage through outside changes to its file and checks which outcome
 * wins: a document applied, a message shown, or nothing at all. Most tests start the storage,
 * alter the file behind its back, ask for a re-read with poll(), wait for it to come back, then
 * look at the applied marks and error(). The later tests turn to starts that load nothing, and to
 * imports and folder switches. The storage must be started before it is polled, and the wait must
 * end before anything is checked, since a re-read returns through the event loop.
 */
#include "StorageFixture.h"

#include "Tavrin/Storage/ConfigurationMigration.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <sys/stat.h>

namespace {

using namespace TavrinStorageTests;

constexpr const char *rereadPrefix = "外部配置暂不可用，继续使用上次有效配置：";

// Holds one storage per test, made but not started, so that a test can put a file in place first.
// A test that assigns a new storage loses the counter's connection and must connect again if it
// counts re-reads.
class ConfigurationStorageReread : public StorageFixture {
protected:
    void SetUp() override {
        storage = makeStorage();
        QObject::connect(storage.get(), &Tavrin::ConfigurationStorage::rereadFinished, [this] { ++rereads; });
    }
    std::filesystem::path file() const { return local() / "tavrin.json"; }
    // Clearing the marks after the start means that applied later holds only what the test itself
    // caused.
    void startLoaded() {
        storage->start(marked("start"), std::nullopt);
        settle(*storage);
        applied.clear();
    }
    using StorageFixture::settle;
    // Runs the loop until the re-reads asked for, and those they collapsed into, came back.
    void settle() {
        // Waits for re-reads only; settle(*storage) is the fixture's own wait, which the using
        // declaration keeps visible beside this overload.
        EXPECT_TRUE(TestSupport::waitFor([&] { return !storage->rereading(); }));
    }

    std::unique_ptr<Tavrin::ConfigurationStorage> storage;
    int rereads = 0;
};

TEST_F(ConfigurationStorageReread, RequestsDuringOneRereadCollapseIntoOneMore) {
    startLoaded();
    storage->poll();
    storage->poll();
    storage->poll();
    settle();
    // The first poll starts a re-read and the other two, made while it is out, share a single
    // follow-up: 1 + 1 = 2, not 3.
    EXPECT_EQ(rereads, 2);
    EXPECT_TRUE(applied.empty()) << "the file holds what the program wrote";
}

TEST_F(ConfigurationStorageReread, AnOutcomeOfAnOlderFolderOrRevisionIsDropped) {
    startLoaded();
    std::filesystem::create_directories(home() / "Library" / "Mobile Documents" / "com~apple~CloudDocs");
    // The edit and its poll must come before the switch, so that the re-read belongs to a folder
    // no longer in use when it returns. Were it accepted, "late" would be applied as well and the
    // count below would be 2.
    writeFile(file(), marked("late").encoded());
    storage->poll();
    QCoro::waitFor(storage->setICloud(true)); // no question to ask: done before the re-read returns
    ASSERT_TRUE(storage->usesICloud());
    settle();
    EXPECT_EQ(lastApplied(), "start") << "only the switch applied a document";
    EXPECT_EQ(applied.size(), 1u);

    writeFile(storage->directory() / "tavrin.json", marked("cloud edit").encoded());
    storage->poll();
    storage->reload(); // the program's own read moves the revision
    settle();
    EXPECT_EQ(applied.size(), 2u) << "the reload applied it, the re-read was dropped";
}

// A re-read that began before the user's reload comes back after it: the reload's own failure
// stays on the card, not the older re-read's.
TEST_F(ConfigurationStorageReread, AFailedReloadIsNotOverwrittenByAnOlderReread) {
    startLoaded();
    writeFile(file(), "{ not json");
    // The re-read has to be asked for first: both meet the same broken file, and only the order of
    // the requests decides whose message stays.
    storage->poll();
    storage->reload();
    settle(*storage);
    ASSERT_TRUE(storage->error().has_value());
    EXPECT_TRUE(storage->error()->starts_with("重新加载失败：")) << *storage->error();
    settle();
    ASSERT_TRUE(storage->error().has_value());
    EXPECT_TRUE(storage->error()->starts_with("重新加载失败：")) << *storage->error();
    storage->poll(); // one begun after the reload speaks again
    settle();
    EXPECT_TRUE(storage->error()->starts_with(rereadPrefix)) << *storage->error();
}

// The known content again ends what an outside edit caused: the re-read's message and a save it
// refused. A save that failed writing says so until a save or a document succeeds.
TEST_F(ConfigurationStorageReread, TheKnownContentClearsWhatTheOutsideEditCaused) {
    startLoaded();
    const auto good = readFile(file());
    writeFile(file(), "[");
    storage->poll();
    settle();
    ASSERT_TRUE(storage->error().value_or("").starts_with(rereadPrefix));
    writeFile(file(), good);
    storage->poll();
    settle();
    EXPECT_FALSE(storage->error());
    EXPECT_TRUE(applied.empty());

    writeFile(file(), marked("outside").encoded());
    // No poll comes between the outside edit and this save, so the save itself meets content the
    // storage has not read and is refused.
    EXPECT_FALSE(saveSettled(*storage, marked("mine")));
    ASSERT_TRUE(storage->error().value_or("").starts_with("保存失败")) << storage->error().value_or("");
    writeFile(file(), good);
    storage->poll();
    settle();
    EXPECT_FALSE(storage->error()) << "the save refused for the outside edit";

    PlatformFakes::FakeFileCoordination failing;
    // The file holds the known content throughout this part, so only the failed write can be
    // behind the error, and the poll that finds that content must not clear it.
    storage = makeStorage(std::nullopt, false, &failing);
    QObject::connect(storage.get(), &Tavrin::ConfigurationStorage::rereadFinished, [this] { ++rereads; });
    storage->start(marked("start"), std::nullopt);
    settle(*storage);
    failing.failNext("无法写入配置目录。");
    EXPECT_FALSE(saveSettled(*storage, marked("mine")));
    storage->poll();
    settle();
    EXPECT_TRUE(storage->error().value_or("").starts_with("保存失败")) << "a save that failed writing";
    storage.reset(); // before the coordination it uses
}

// Whatever shape an outside edit leaves, the last good document stays in force, the re-read's
// message is published and the file is left as it is; the known content clears the message.
TEST_F(ConfigurationStorageReread, EveryUnusableEditKeepsTheLastGoodOneAndSaysSo) {
    startLoaded();
    const auto good = readFile(file());
    // The bytes are captured by value because the edit runs later, in the loop, when the parameter
    // of write is gone.
    const auto write = [&](std::string bytes) { return [this, bytes] { writeFile(file(), bytes); }; };
    const std::vector<std::pair<const char *, std::function<void()>>> edits{
        {"truncated", write(good.substr(0, good.size() / 2))},
        {"deep", write(std::string(200'000, '[') + std::string(200'000, ']'))},
        {"NaN", write(R"({"schemaVersion": 3, "input": {"speed": NaN}})")},
        {"50 MB", write(std::string(50'000'000, ' '))},
        {"invalid UTF-8", write("{\"schemaVersion\": 3, \"$schema\": \"\xff\xfe\"}")},
        {"wrong type", write(R"({"schemaVersion": "3"})")},
        {"empty", write("")},
        {"a FIFO", [this] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }},
        {"a folder", [this] { std::filesystem::create_directory(file()); }},
    };
    for (const auto &[name, edit] : edits) {
        SCOPED_TRACE(name);
        // The name must be free first: mkfifo fails on a name that exists.
        std::filesystem::remove(file());
        edit();
        // Taken without opening the file, as opening a FIFO could block, and before the poll, so
        // that a replaced or removed file would show as a different type.
        const auto shape = std::filesystem::symlink_status(file()).type();
        storage->poll();
        ASSERT_TRUE(
            TestSupport::waitFor([&] { return storage->error().has_value(); }, std::chrono::seconds(10)));
        EXPECT_TRUE(storage->error()->starts_with(rereadPrefix)) << *storage->error();
        EXPECT_TRUE(applied.empty());
        EXPECT_EQ(std::filesystem::symlink_status(file()).type(), shape) << "left as it is";
        // Whatever the edit left must go before the good file is written, since a folder cannot be
        // opened for writing and a FIFO would wait for a reader.
        std::filesystem::remove_all(file());
        writeFile(file(), good);
        storage->poll();
        // The message must be gone before the next round, or that round's wait for an error would
        // be met by the old one.
        ASSERT_TRUE(TestSupport::waitFor([&] { return !storage->error(); }, std::chrono::seconds(10)));
    }
}

TEST_F(ConfigurationStorageReread, AFileThatShowsUpLaterIsAcceptedWithoutARestart) {
    const auto chosen = root() / "chosen";
    storage = makeStorage(chosen);
    storage->start(marked("seed"), std::nullopt);
    settle(*storage);
    ASSERT_FALSE(storage->ready());
    // No poll follows: the file's arrival has to be noticed by the monitoring alone, which is
    // settled before the file is written.
    storage->startMonitoring();
    settle(*storage);
    writeFile(chosen / "tavrin.json", marked("arrived").encoded());
    ASSERT_TRUE(TestSupport::waitFor([&] { return storage->ready(); }));
    EXPECT_EQ(lastApplied(), "arrived");
    EXPECT_FALSE(storage->error());
}

TEST_F(ConfigurationStorageReread, AFailedMigrationKeepsTheStorageFromSeeding) {
    const auto support = local().parent_path();
    std::filesystem::create_directories(support / "Selkap" / "keyboard.json"); // a folder: cannot be copied
    std::optional<std::string> legacyError;
    try {
        Tavrin::ConfigurationMigration::prepare(support);
    } catch (const Base::Error &error) {
        legacyError = "旧配置迁移失败：" + error.description();
    }
    ASSERT_TRUE(legacyError);
    storage->start(marked("seed"), legacyError);
    settle(*storage);
    EXPECT_FALSE(storage->ready());
    // Two prefixes stand in a row: the start puts its own before the migration's text, which
    // already carries one.
    EXPECT_EQ(storage->error().value_or(""), "读取失败，原文件已保留：" + *legacyError);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(ConfigurationStorageReread, ImportWhileNothingIsLoaded) {
    writeFile(file(), "{ invalid");
    storage->start(marked("seed"), std::nullopt);
    settle(*storage);
    ASSERT_FALSE(storage->ready());
    auto older = marked("imported");
    older.schemaVersion = 1;
    writeFile(root() / "old.json", older.toJson().dump());
    desktop_.filePanels().answerOpen(std::vector<std::string>{(root() / "old.json").string()});
    QCoro::waitFor(storage->importConfiguration());
    EXPECT_TRUE(storage->ready());
    EXPECT_EQ(lastApplied(), "imported");
    EXPECT_EQ(Quenlar::ConfigurationDocument::decode(readFile(file())).schemaVersion, 3);
    // Looks at the raw text too, so the version is checked as written and not only as decode
    // returns it.
    EXPECT_TRUE(readFile(file()).find("\"schemaVersion\": 3") != std::string::npos);
    // Both counts find the same file, as the longer prefix begins with the shorter; a backed-up
    // document would make the first count 2.
    EXPECT_TRUE(backupsNamed("before-import-").size() == 1 && backupsNamed("before-import-file-").size() == 1)
        << "no document to back up, only the replaced file";
    EXPECT_EQ(readFile(backupsNamed("before-import-file-")[0]), "{ invalid");
}

TEST_F(ConfigurationStorageReread, SwitchesThatChangeNothing) {
    startLoaded();
    QCoro::waitFor(storage->chooseDirectory()); // cancelled panel
    // The folder in use spelled with a trailing "." must still be recognised as the same one.
    desktop_.filePanels().answerOpen(std::vector<std::string>{(local() / ".").string()});
    QCoro::waitFor(storage->chooseDirectory());
    EXPECT_FALSE(storage->error()) << "the folder in use";
    const auto invalid = root() / "invalid";
    // Valid JSON but not an acceptable configuration, so the switch fails before the directory
    // changes or a backup is made.
    writeFile(invalid / "tavrin.json", "{}");
    desktop_.filePanels().answerOpen(std::vector<std::string>{invalid.string()});
    QCoro::waitFor(storage->chooseDirectory());
    EXPECT_TRUE(storage->error().value_or("").starts_with("切换失败，仍使用原目录：")) << *storage->error();
    EXPECT_EQ(storage->directory(), local());
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(backupsNamed("before-directory-change-").empty());

    auto unloaded = makeStorage(root() / "nothing");
    unloaded->start(marked("seed"), std::nullopt);
    settle(*unloaded);
    desktop_.filePanels().answerOpen(std::vector<std::string>{(root() / "empty").string()});
    QCoro::waitFor(unloaded->chooseDirectory());
    EXPECT_EQ(unloaded->error().value_or(""), "切换失败，仍使用原目录：请先恢复有效配置后再切换目录。");
}

} // namespace
