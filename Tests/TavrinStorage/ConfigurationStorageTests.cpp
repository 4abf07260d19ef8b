#include "StorageFixture.h"

#include "Quenlar/ConfigurationDocumentEncoder.h"
#include "Quenlar/ConfigurationGuide.h"
#include "SimDesktop/Protocol/CloudDevice.h"
#include "Support/FuseShare.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace ConfigurationStorageTests {

namespace {

using namespace TavrinStorageTests;
using Quenlar::ConfigurationDocument;

// Errors of a first load are this prefix with the reason appended, so the table below builds its
// expected text the same way. When there is no file and the older files could not be read, the
// reason is the text passed to start().
constexpr const char *readFailed = "读取失败，原文件已保留：";
constexpr const char *notYetAvailable =
    "配置文件尚不可用，请等待云盘下载或检查配置目录。不会自动创建配置覆盖云端内容。";
// Compared with starts_with, because the rest of the message is the reason the file could not be
// read and depends on its content.
constexpr const char *rereadPrefix = "外部配置暂不可用，继续使用上次有效配置：";

using ConfigurationStorageStart = StorageFixture;

// Every state the configuration file can be in at start.
TEST_F(ConfigurationStorageStart, SeedsAdoptsOrLeavesTheFileAlone) {
    struct Case {
        const char *name;
        std::function<std::filesystem::path(StorageFixture &)> prepare; // answers the folder to start in
        std::optional<std::string> legacyError;
        std::string expectedError; // "" ready
    };
    // Well-formed JSON, so the refusal has to come from the version check and not from the parser.
    // It is declared before the table because a case's lambda holds it by reference and runs
    // later, inside the loop.
    const std::string invalid = "{\"schemaVersion\": 9}";
    const Case cases[] = {
        {"no file: seeded", [](StorageFixture &f) { return f.local(); }, {}, ""},
        {"the local folder spelt with a trailing slash",
         [](StorageFixture &f) { return f.local() / ""; },
         {},
         ""},
        {"no file and older files unreadable", [](StorageFixture &f) { return f.local(); },
         "keyboard.json 损坏", std::string(readFailed) + "keyboard.json 损坏"},
        {"no file in a chosen folder",
         [](StorageFixture &f) { return f.root() / "chosen"; },
         {},
         std::string(readFailed) + notYetAvailable},
        {"invalid file",
         [&](StorageFixture &f) {
             writeFile(f.local() / "tavrin.json", invalid);
             return f.local();
         },
         {},
         std::string(readFailed) + "不支持此配置版本，请升级 Tavrin。"},
        {"too large",
         [](StorageFixture &f) {
             // One byte past the cap. A run of spaces is no JSON document either, so getting the
             // size message and not a parse error shows that the size is judged first.
             writeFile(f.local() / "tavrin.json", std::string(ConfigurationDocument::sizeCap + 1, ' '));
             return f.local();
         },
         {},
         std::string(readFailed) + "配置文件超过 5 MB。"},
        {"conflicted",
         [](StorageFixture &f) {
             writeFile(f.local() / "tavrin.json", marked("mine").encoded());
             // The file itself is a valid document here: the conflict version alone is enough to
             // refuse the load.
             SimDesktop::CloudDevice::addConflictVersion(f.root(), f.local() / "tavrin.json", "{}");
             return f.local();
         },
         {},
         std::string(readFailed) + "iCloud 配置存在冲突版本，请在访达中处理后重新加载。"},
        {"not downloaded",
         [](StorageFixture &f) {
             const auto folder = f.root() / "cloud";
             writeFile(folder / "tavrin.json", marked("cloud").encoded());
             // After the eviction there is no file at the plain name, so a check for existence
             // cannot tell this folder from an empty one. The storage must answer "not yet
             // available" and must not seed a file over the cloud's copy.
             SimDesktop::CloudDevice::evict(folder / "tavrin.json");
             return folder;
         },
         {},
         std::string(readFailed) + notYetAvailable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The folders are emptied before prepare() runs, so that a file seeded or written by one
        // case is not what the next case starts on. Clearing them after prepare() would delete the
        // very state the case sets up.
        std::filesystem::remove_all(local());
        std::filesystem::remove_all(root() / "private");
        applied.clear();
        const auto folder = c.prepare(*this);
        const auto file = folder / "tavrin.json";
        const auto before = std::filesystem::exists(file) ? readFile(file) : "<none>";
        auto storage = makeStorage(folder);
        storage->start(marked("seed"), c.legacyError);
        settle(*storage);
        if (c.expectedError.empty()) {
            EXPECT_TRUE(storage->ready());
            // The seeded file must hold exactly the bytes of encoded(), and the schema is expected
            // beside it. In the case spelt with a trailing slash, the path differs in text from
            // local() but must still count as the local folder, which is the one that gets seeded.
            EXPECT_EQ(readFile(file), marked("seed").encoded());
            EXPECT_TRUE(std::filesystem::exists(folder / "tavrin.schema.json"));
            EXPECT_EQ(lastApplied(), "seed");
            EXPECT_TRUE(storage->status().starts_with("已加载配置 · "));
        } else {
            EXPECT_FALSE(storage->ready());
            EXPECT_EQ(storage->error().value_or(""), c.expectedError);
            EXPECT_EQ(storage->status(), "等待有效配置");
            EXPECT_EQ(std::filesystem::exists(file) ? readFile(file) : "<none>", before) << "left untouched";
            EXPECT_TRUE(applied.empty());
            // A storage that has not loaded its file refuses to save. Otherwise a later change
            // would replace a configuration that could not be read, such as one from a newer
            // version or one still in the cloud.
            EXPECT_FALSE(saveSettled(*storage, marked("later")));
        }
    }
    {
        SCOPED_TRACE("a link whose target is missing");
        std::filesystem::remove_all(local());
        std::filesystem::create_directories(local());
        const auto target = root() / "elsewhere" / "tavrin.json";
        // The target's folder is not created, so the link dangles. std::filesystem::exists follows
        // links and would answer false for it, which looks like a missing file; the storage has to
        // report a read error instead of seeding through the link.
        std::filesystem::create_symlink(target, local() / "tavrin.json");
        auto storage = makeStorage();
        storage->start(marked("seed"), std::nullopt);
        settle(*storage);
        EXPECT_FALSE(storage->ready());
        EXPECT_TRUE(storage->error().value_or("").starts_with(std::string(readFailed) + "无法读取文件“"))
            << storage->error().value_or("");
        EXPECT_EQ(std::filesystem::read_symlink(local() / "tavrin.json"), target) << "the link is left alone";
        // symlink_status looks at the target's own name without following a link there, so this
        // fails on whatever might have been created at that place.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
        std::filesystem::remove(local() / "tavrin.json");
    }
    // A valid file is adopted as it is.
    writeFile(local() / "tavrin.json", marked("valid").encoded());
    auto storage = makeStorage();
    // The older files' error matters when there is no file to load. Here a valid one exists, so
    // the same argument that stopped the start in the table above has no effect.
    storage->start(marked("seed"), "ignored");
    settle(*storage);
    EXPECT_EQ(lastApplied(), "valid");
}

// Fixture for tests that begin with a loaded storage. start() finds no file in the local folder
// and seeds it, which is why the tests below expect "start" as the last valid document until they
// save or load another.
class ConfigurationStorageTest : public StorageFixture {
protected:
    void SetUp() override {
        storage = makeStorage();
        storage->start(marked("start"), std::nullopt);
        settle(*storage);
        ASSERT_TRUE(storage->ready());
        applied.clear();
    }
    std::filesystem::path file() const { return local() / "tavrin.json"; }
    // The first document applied after `change`, within half a second.
    std::string appliedAfter(const std::function<void()> &change) {
        applied.clear();
        change();
        TestSupport::waitFor([&] { return !applied.empty(); }, std::chrono::milliseconds(500));
        return lastApplied();
    }

    // A valid document whose own encoding is exactly `size` bytes (or whose compact form is, with
    // `compact`): one guide text makes up the rest.
    static std::string documentOfSize(std::size_t size, bool compact = false) {
        auto document = marked("sized");
        const auto bytes = [&] {
            return compact ? document.toJson().dump()
                           : Quenlar::ConfigurationDocumentEncoder::encode(document);
        };
        // The key is added with an empty text first, so that its name, quotes and separators are
        // already counted when the length is measured; each 'x' then adds one byte. If the
        // document takes 3,000 bytes with the empty text and 5,000,000 are wanted, 4,997,000
        // letters are added. The wanted size must not be below the length with the empty text,
        // since the unsigned subtraction would wrap around.
        document._guide["padding"] = "";
        document._guide["padding"] = std::string(size - bytes().size(), 'x');
        return bytes();
    }

    // Held by pointer so that a test can put a second storage over the same folders in its place,
    // as a restart of the program does.
    std::unique_ptr<Tavrin::ConfigurationStorage> storage;
};

TEST_F(ConfigurationStorageTest, SavesTheWholeDocumentOnlyWhenItsBytesDiffer) {
    // The inode number shows a rewrite that a comparison of the content would miss: replacing the
    // file with a new one of equal bytes gives the name another inode.
    struct stat before {};
    ::stat(file().c_str(), &before);
    EXPECT_TRUE(storage->save(marked("start")));
    settle(*storage);
    struct stat same {};
    ::stat(file().c_str(), &same);
    EXPECT_EQ(same.st_ino, before.st_ino) << "an equal document is not written";

    EXPECT_TRUE(storage->save(marked("changed")));
    settle(*storage);
    EXPECT_EQ(ConfigurationDocument::decode(readFile(file())), marked("changed"));
    EXPECT_TRUE(storage->status().starts_with("已保存到配置目录 · "));

    // Guide texts: built-in ones are refreshed, a user's own key survives, the models' are ignored.
    writeFile(file(), [] {
        auto old = marked("changed");
        old._guide.begin()->second = "outdated";
        old._guide["mine"] = "kept";
        return old.encoded();
    }());
    // The reload has to come before the save. The file was just changed behind the storage's back,
    // and a save over an edit it has not read is refused, as the test of the failed save below
    // shows.
    storage->reload();
    settle(*storage);
    auto fromModels = marked("changed");
    // With its guide texts emptied, the document to save cannot be the source of "mine" or of the
    // built-in texts. The first must therefore be carried over from the file and the others filled
    // in by the storage.
    fromModels._guide.clear();
    EXPECT_TRUE(storage->save(fromModels));
    settle(*storage);
    const auto written = ConfigurationDocument::decode(readFile(file()));
    EXPECT_EQ(written._guide.at("mine"), "kept");
    for (const auto &[key, text] : Quenlar::ConfigurationGuide::fields())
        EXPECT_EQ(written._guide.at(key), text);

    // A reload hands the document on and writes nothing back: putting it in force is the receiver's.
    const auto onDisk = readFile(file());
    struct stat beforeReload {};
    ::stat(file().c_str(), &beforeReload);
    applied.clear();
    storage->reload();
    settle(*storage);
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_EQ(lastApplied(), "changed");
    struct stat afterReload {};
    ::stat(file().c_str(), &afterReload);
    EXPECT_EQ(afterReload.st_ino, beforeReload.st_ino);
    EXPECT_EQ(readFile(file()), onDisk);
}

TEST_F(ConfigurationStorageTest, AFailedSaveBacksUpRollsBackAndSaysSo) {
    // Nothing tells the storage of this write: the file is neither watched nor reloaded. The save
    // finds out for itself that the file no longer holds what it last knew, and refuses, so
    // "outside" stays on disk while the refused document goes to the backups.
    writeFile(file(), marked("outside").encoded());
    EXPECT_FALSE(saveSettled(*storage, marked("unsaved")));
    EXPECT_EQ(storage->error().value_or(""), "保存失败，已恢复上次有效配置：配置已被其它设备或程序修改，请重"
                                             "新加载后再编辑。 未保存的修改已备份到本机。");
    EXPECT_EQ(lastApplied(), "start") << "the models go back to the last valid document";
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(file()))), "outside");
    const auto copies = backupsNamed("unsaved-");
    // ASSERT and not EXPECT, because the next line reads copies[0] and must not run on an empty
    // list.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(copies[0]))), "unsaved");
}

// A write that fails for any other reason (a folder that cannot be written, the coordination
// service), and a backup that fails as well.
TEST_F(ConfigurationStorageStart, AWriteFailureRollsBackWithOrWithoutABackup) {
    // Declared before the storage that gets a pointer to it, so that it is destroyed after the
    // storage.
    PlatformFakes::FakeFileCoordination failing;
    auto storage = makeStorage(std::nullopt, false, &failing);
    storage->start(marked("start"), std::nullopt);
    settle(*storage);
    ASSERT_TRUE(storage->ready());
    // Set after the start has settled, so that the seeding write succeeds and the failure meets
    // the save. It covers one failure, so it is set again for the second save below.
    failing.failNext("无法写入配置目录。");
    EXPECT_FALSE(saveSettled(*storage, marked("first")));
    EXPECT_EQ(storage->error().value_or(""),
              "保存失败，已恢复上次有效配置：无法写入配置目录。 未保存的修改已备份到本机。");
    EXPECT_EQ(lastApplied(), "start");

    std::filesystem::remove_all(backups());
    // A plain file at the folder's name keeps the backups folder from being created. The rollback
    // must still happen, and the message must leave out the sentence that claims a backup was
    // kept.
    writeFile(backups(), "a file where the backups folder belongs");
    failing.failNext("无法写入配置目录。");
    EXPECT_FALSE(saveSettled(*storage, marked("second")));
    EXPECT_EQ(storage->error().value_or(""), "保存失败，已恢复上次有效配置：无法写入配置目录。");
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(local() / "tavrin.json"))), "start");
}

// Outside edits through the file monitor (real presenters), each applied within half a second.
TEST_F(ConfigurationStorageTest, OutsideEditsAreAppliedOrRefusedAndNeverWrittenBack) {
    // Monitoring has to be in place before the first edit, or that edit could pass unnoticed;
    // hence the settle before anything is written.
    storage->startMonitoring();
    settle(*storage);
    // The three edits differ in what happens to the file: a rename puts another file at the name,
    // writing in place keeps the same one, and removing it leaves a moment with no file at all.
    // Watching must survive each of them, since the next edit follows on the same storage.
    EXPECT_EQ(appliedAfter([&] {
                  writeFile(local() / ".tavrin.json.swp", marked("renamed").encoded());
                  std::filesystem::rename(local() / ".tavrin.json.swp", file());
              }),
              "renamed");
    EXPECT_EQ(appliedAfter([&] { writeFile(file(), marked("in place").encoded()); }), "in place");
    EXPECT_EQ(appliedAfter([&] {
                  std::filesystem::remove(file());
                  writeFile(file(), marked("recreated").encoded());
              }),
              "recreated");
    EXPECT_EQ(readFile(file()), marked("recreated").encoded()) << "applying never writes the file back";

    // The malformed text must change neither the documents in force nor the file. The error is
    // waited for separately, because an empty applied list does not tell when the re-read has
    // finished.
    EXPECT_EQ(appliedAfter([&] { writeFile(file(), "{ broken"); }), "<none>");
    ASSERT_TRUE(TestSupport::waitFor([&] { return storage->error().has_value(); }));
    EXPECT_TRUE(storage->error()->starts_with(rereadPrefix)) << *storage->error();
    EXPECT_EQ(readFile(file()), "{ broken");
    EXPECT_EQ(appliedAfter([&] { writeFile(file(), marked("fixed").encoded()); }), "fixed");
    EXPECT_FALSE(storage->error());

    // The program's own save is reported too, and recognised: nothing is applied.
    EXPECT_EQ(appliedAfter([&] { storage->save(marked("own")); }), "<none>");
}

TEST_F(ConfigurationStorageTest, ReloadRevealAndExport) {
    writeFile(file(), marked("edited").encoded());
    storage->reload();
    settle(*storage);
    EXPECT_EQ(lastApplied(), "edited");
    storage->reload();
    settle(*storage);
    EXPECT_EQ(applied.size(), 2u) << "an unchanged file is applied again";
    SimDesktop::CloudDevice::addConflictVersion(root(), file(), "{}");
    storage->reload();
    settle(*storage);
    EXPECT_EQ(storage->error().value_or(""),
              "重新加载失败：iCloud 配置存在冲突版本，请在访达中处理后重新加载。");
    // Ends the conflict that made the reload fail. The failed reload left the document in force
    // alone, which is why the export below still writes "edited".
    SimDesktop::CloudDevice::resolveConflicts(root(), file());

    storage->reveal();
    EXPECT_EQ(desktop_.workspace().opened().back(), file().string());

    auto &panels = desktop_.filePanels();
    // The extra "." spells the configuration file's own path differently. A comparison of the path
    // texts would miss that and let the export write over the file in use.
    panels.answerSave((local() / "." / "tavrin.json").string());
    QCoro::waitFor(storage->exportConfiguration());
    EXPECT_EQ(storage->error().value_or(""), "请选择其它文件，当前配置已自动保存。");
    const auto copy = root() / "out" / "copy.json";
    std::filesystem::create_directories(copy.parent_path());
    panels.answerSave(copy.string());
    QCoro::waitFor(storage->exportConfiguration());
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(copy))), "edited");
    EXPECT_TRUE(std::filesystem::exists(copy.parent_path() / "tavrin.schema.json"));
    EXPECT_EQ(storage->status(), "已导出 copy.json");
    EXPECT_EQ(panels.requests().back().options.title, "导出 Tavrin 配置");
    EXPECT_EQ(panels.requests().back().options.proposedName, "tavrin.json");
}

TEST_F(ConfigurationStorageTest, ImportReplacesAfterConfirmationWithBothBackups) {
    auto &panels = desktop_.filePanels();
    auto &alerts = desktop_.alerts();
    const auto source = root() / "in" / "import.json";
    struct Case {
        const char *name;
        std::string bytes;
        std::string error;
    };
    const Case refused[] = {
        {"invalid", "[]", "导入失败："},
        {"a NUL and more after a whole document", marked("imported").encoded() + '\0' + "garbage",
         "导入失败：JSON 格式无效（第 "},
        {"too large", std::string(ConfigurationDocument::sizeCap + 1, ' '), "导入失败：配置文件超过 5 MB。"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        writeFile(source, c.bytes);
        panels.answerOpen(std::vector<std::string>{source.string()});
        QCoro::waitFor(storage->importConfiguration());
        EXPECT_TRUE(storage->error().value_or("").starts_with(c.error)) << storage->error().value_or("");
        EXPECT_TRUE(alerts.requests().empty()) << "refused before anything is asked";
    }
    writeFile(source, marked("imported").encoded());
    panels.answerOpen(std::vector<std::string>{source.string()});
    alerts.answer(1); // 取消
    QCoro::waitFor(storage->importConfiguration());
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(file()))), "start");
    // Without a trailing dash the prefix covers both kinds of import backup, the document's and
    // the file's, so a cancelled import must have left neither.
    EXPECT_TRUE(backupsNamed("before-import").empty());

    panels.answerOpen(std::vector<std::string>{source.string()});
    alerts.answer(0);
    QCoro::waitFor(storage->importConfiguration());
    EXPECT_EQ(alerts.requests().back().message, "替换当前配置？");
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with these characters.
    EXPECT_EQ(alerts.requests().back().informativeText.rfind("键盘 ", 0), 0u);
    EXPECT_EQ(lastApplied(), "imported");
    EXPECT_EQ(storage->status(), "导入成功 · 已保留原配置备份");
    EXPECT_EQ(backupsNamed("before-import-file-").size(), 1u);
    // "before-import-" is also the beginning of "before-import-file-", so the two found here are
    // the one file backup counted above and one backup of the document that was in force.
    EXPECT_EQ(backupsNamed("before-import-").size(), 2u);
}

// The export's writing and the import's reading wait on the person's share, never on the main
// thread: with a share that does not answer, the import begun after the export replaces it on the
// card, told with its folder and, after a while, that it does not answer, while the main thread goes
// on saving; once the share's connection is cut, it ends with the reason and nothing is written or
// asked.
TEST_F(ConfigurationStorageTest, AnExportOrImportOnAShareThatDoesNotAnswerWaitsOffTheMainThread) {
    FUSE_SHARE_OR_SKIP();
    const TestSupport::TemporaryFolder backing;
    std::filesystem::create_directories(backing / "out");
    // Written through the backing folder before the share is mounted, because reads and writes
    // through the share itself do not answer in this test.
    writeFile(backing / "in" / "import.json", marked("imported").encoded());
    const auto share = root() / "share";
    // Held by pointer so that the share can be taken away in the middle of the test, while the
    // export and the import are still waiting on it.
    auto mounted = std::make_unique<TestSupport::FuseShare>(
        share, backing.path(),
        TestSupport::FuseShare::Delays{.read = TestSupport::FuseShare::never,
                                       .write = TestSupport::FuseShare::never});
    auto &panels = desktop_.filePanels();
    panels.answerSave((share / "out" / "copy.json").string());
    // The task is kept and not waited for: it cannot end while the share is silent, and waiting
    // here would block the test before the import could begin.
    auto exporting = storage->exportConfiguration();
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return storage->fileWork() == "正在导出到“" + (share / "out").string() + "”…";
    })) << storage->fileWork().value_or("none");
    panels.answerOpen(std::vector<std::string>{(share / "in" / "import.json").string()});
    auto importing = storage->importConfiguration();
    const std::string dropped = " 已停止导出“copy.json”，以新的导入为准。";
    // Checked without waiting, so the import must already have taken the export's place on the
    // card when the call returns. The sentence about the dropped export stays at the end of the
    // line and is expected again once the share is reported as not answering.
    EXPECT_EQ(storage->fileWork(), "正在读取“" + (share / "in" / "import.json").string() + "”…" + dropped);
    // The configuration file lies in the local folder, outside the share, so this save has nothing
    // to wait for and must reach the disk.
    EXPECT_TRUE(storage->save(marked("meanwhile")));
    settle(*storage);
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return storage->fileWork() ==
               "“" + (share / "in").string() + "”没有响应，导入将在它响应后继续。" + dropped;
    })) << storage->fileWork().value_or("none");
    EXPECT_FALSE(importing.isReady());

    mounted.reset();
    // Both tasks have to end, the replaced export included, since a task left waiting on the lost
    // share would outlive the test's folders.
    EXPECT_TRUE(TestSupport::waitFor([&] { return exporting.isReady() && importing.isReady(); }));
    EXPECT_EQ(storage->fileWork(), std::nullopt);
    EXPECT_TRUE(storage->error().has_value());
    EXPECT_TRUE(desktop_.alerts().requests().empty());
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(file()))), "meanwhile");
    EXPECT_FALSE(std::filesystem::exists(backing / "out" / "copy.json"));
}

// An import at the edge of the cap: a document of exactly 5 000 000 bytes in the program's own
// layout is imported, one byte more is refused before the question; a file of 5 000 000 bytes at
// the name is copied into the backups, one byte more is set aside there whole.
TEST_F(ConfigurationStorageTest, TheCapHoldsAtItsEdgeForTheImportedAndTheReplacedFile) {
    const auto source = root() / "import.json";
    const struct {
        std::size_t size;
        bool within;
    } cases[] = {{4'999'999, true}, {5'000'000, true}, {5'000'001, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        const auto sized = documentOfSize(c.size);
        ASSERT_EQ(sized.size(), c.size);
        writeFile(source, sized);
        desktop_.filePanels().answerOpen(std::vector<std::string>{source.string()});
        // The list of questions grows from one pass to the next, so the refused size is checked
        // against the count taken just before the import and not against zero.
        const auto asked = desktop_.alerts().requests().size();
        QCoro::waitFor(storage->importConfiguration());
        if (c.within) {
            EXPECT_EQ(storage->status(), "导入成功 · 已保留原配置备份");
            // Compared inside EXPECT_TRUE so that a failure does not print two texts of about five
            // million characters.
            EXPECT_TRUE(readFile(file()) == sized);
        } else {
            EXPECT_EQ(storage->error().value_or(""), "导入失败：配置文件超过 5 MB。");
            EXPECT_EQ(desktop_.alerts().requests().size(), asked);
        }

        // This puts the sized document at the name without a reload. A save would be refused over
        // such an unread edit, while an import goes ahead and keeps the replaced file in the
        // backups.
        writeFile(file(), sized);
        struct stat before {};
        ASSERT_EQ(::stat(file().c_str(), &before), 0);
        // Clears the backups of the import above, so that the single file found below is the one
        // set aside by the second import.
        std::filesystem::remove_all(backups());
        writeFile(source, marked("small").encoded());
        desktop_.filePanels().answerOpen(std::vector<std::string>{source.string()});
        QCoro::waitFor(storage->importConfiguration());
        EXPECT_EQ(storage->error().value_or(""), "");
        EXPECT_EQ(lastApplied(), "small");
        const auto kept = backupsNamed("before-import-file-");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(readFile(kept[0]) == sized);
        struct stat after {};
        ASSERT_EQ(::stat(kept[0].c_str(), &after), 0);
        // The inode tells a copy from a move, because a rename keeps the number and a copy gets a
        // new one. At 5,000,000 bytes the numbers must differ; at 5,000,001 they must be equal.
        EXPECT_EQ(after.st_ino == before.st_ino, !c.within) << "copied within the cap, moved over it";
    }
}

// A compact document within the cap that the program's own layout would take past it is refused
// before anything is asked or backed up.
TEST_F(ConfigurationStorageTest, ADocumentThatWouldGrowPastTheCapIsRefusedBeforeTheQuestion) {
    const auto source = root() / "import.json";
    const auto before = readFile(file());
    for (const std::size_t size : {4'999'999, 5'000'000}) {
        SCOPED_TRACE(size);
        // Both sizes pass the check on the file as it is read. What goes past the cap is the same
        // document written in the program's own, longer layout, so the refusal carries a different
        // message from the one for a file that is too large.
        writeFile(source, documentOfSize(size, true));
        desktop_.filePanels().answerOpen(std::vector<std::string>{source.string()});
        QCoro::waitFor(storage->importConfiguration());
        EXPECT_EQ(storage->error().value_or(""), "导入失败：导入后的配置文件将超过 5 MB。");
    }
    EXPECT_TRUE(desktop_.alerts().requests().empty());
    EXPECT_TRUE(backupsNamed("").empty());
    EXPECT_EQ(readFile(file()), before);
    EXPECT_EQ(lastApplied(), "<none>");
}

// A huge file at the name (gigabytes of it, sparse here) cannot be loaded, and importing is the way
// back: it is set aside into the backups whole, without a copy that would hold up the main thread, the
// imported document takes its place and the storage is ready again.
TEST_F(ConfigurationStorageStart, AnImportOverAHugeFileSetsItAsideWholeAndLoads) {
    const auto file = local() / "tavrin.json";
    writeFile(file, "{");
    // 2 × 2^30 is 2,147,483,648 bytes. The shift is done in 64 bits because the result does not
    // fit a 32-bit int. truncate then extends the one-byte file with a hole that reads as zeros
    // and takes hardly any disk space.
    const auto huge = std::uint64_t{2} << 30;
    ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(huge)), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    auto storage = makeStorage();
    storage->start(marked("seed"), std::nullopt);
    settle(*storage);
    ASSERT_FALSE(storage->ready());
    const auto source = root() / "import.json";
    writeFile(source, marked("imported").encoded());
    desktop_.filePanels().answerOpen(std::vector<std::string>{source.string()});

    auto last = std::chrono::steady_clock::now();
    auto longestPause = std::chrono::steady_clock::duration::zero();
    QTimer ticks;
    // The timer fires on the main thread's event loop, so a gap between two ticks is time in which
    // that thread did nothing else. Ticks at 0, 10 and 2,510 ms give a longest pause of 2,500 ms,
    // which fails the two-second limit below.
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longestPause = std::max(longestPause, now - last);
        last = now;
    });
    ticks.start(10);
    QCoro::waitFor(storage->importConfiguration());
    ticks.stop();
    // Counts the time since the last tick as well: a block that lasted until the import ended
    // would have had no later tick to record it.
    longestPause = std::max(longestPause, std::chrono::steady_clock::now() - last);

    ASSERT_TRUE(storage->ready()) << storage->error().value_or("");
    EXPECT_EQ(storage->error(), std::nullopt);
    EXPECT_EQ(storage->status(), "导入成功 · 已保留原配置备份");
    EXPECT_EQ(lastApplied(), "imported");
    EXPECT_EQ(readFile(file), marked("imported").encoded());
    const auto kept = backupsNamed("before-import-file-");
    ASSERT_EQ(kept.size(), 1u);
    struct stat after {};
    ASSERT_EQ(::stat(kept[0].c_str(), &after), 0);
    // The same inode means that the file was moved into the backups, so its two gigabytes were not
    // copied.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(static_cast<std::uint64_t>(after.st_size), huge);
    EXPECT_EQ(backupsNamed("").size(), 1u) << "no document was loaded to back up";
    EXPECT_LT(longestPause, std::chrono::seconds(2)) << "the main thread was held up";
}

class ConfigurationStorageFolders : public ConfigurationStorageTest {
protected:
    void SetUp() override {
        // The Drive folder exists before the storage starts, but the program's own folder inside
        // it does not, so a first switch to iCloud finds no configuration there. One test removes
        // the Drive folder again to get the message for a missing iCloud Drive.
        std::filesystem::create_directories(cloudDrive());
        ConfigurationStorageTest::SetUp();
    }
    std::filesystem::path cloudDrive() const {
        return home() / "Library" / "Mobile Documents" / "com~apple~CloudDocs";
    }
    std::filesystem::path cloudFile() const { return cloudDrive() / "Tavrin" / "tavrin.json"; }
};

TEST_F(ConfigurationStorageFolders, ICloudOnEmptyThenBackWithEveryBackup) {
    QCoro::waitFor(storage->setICloud(true));
    EXPECT_TRUE(storage->usesICloud());
    EXPECT_EQ(storage->status(), "已写入 iCloud Drive · 上传与下载由 macOS 管理");
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(cloudFile()))), "start");
    EXPECT_EQ(backupsNamed("before-directory-change-").size(), 1u);
    EXPECT_EQ(desktop_.preferences().standard()->string("TavrinConfigurationDirectory"),
              cloudFile().parent_path().string());

    // A restart opens the remembered folder; changes in the old folder are no longer noticed.
    storage = makeStorage();
    storage->start(marked("seed"), std::nullopt);
    settle(*storage);
    EXPECT_TRUE(storage->usesICloud());
    storage->startMonitoring();
    settle(*storage);
    applied.clear();
    writeFile(file(), marked("old folder").encoded());
    // The condition never holds, so this waits the full 300 ms and gives a notice about the old
    // folder time to arrive before its absence is checked.
    TestSupport::waitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(applied.empty());

    storage->save(marked("in cloud"));
    settle(*storage);
    // Going back writes the document in force over the local file, which has been edited since the
    // switch. That edit must turn up in the backups, as the next lines check.
    QCoro::waitFor(storage->setICloud(false));
    EXPECT_EQ(storage->directory(), local());
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(file()))), "in cloud");
    const auto returned = backupsNamed("before-local-return-file-");
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(returned[0]))), "old folder");
}

TEST_F(ConfigurationStorageFolders, ACloudFileAsksWhichToKeep) {
    auto &alerts = desktop_.alerts();
    SimDesktop::CloudDevice::replace(root(), cloudFile(), marked("cloud").encoded());

    // The answers are positions in the list of buttons: 0 uses the cloud's configuration, 1
    // replaces it with the current one, 2 cancels.
    alerts.answer(2); // 取消
    QCoro::waitFor(storage->setICloud(true));
    EXPECT_FALSE(storage->usesICloud());
    EXPECT_EQ(alerts.requests().back().message, "iCloud 中已有 Tavrin 配置");
    EXPECT_EQ(alerts.requests().back().informativeText.rfind("iCloud 配置包含：键盘 ", 0), 0u);
    EXPECT_EQ(alerts.requests().back().buttons,
              (std::vector<std::string>{"使用 iCloud 配置", "用当前配置替换 iCloud", "取消"}));

    alerts.answer(1); // replace the cloud's copy
    QCoro::waitFor(storage->setICloud(true));
    EXPECT_TRUE(storage->usesICloud());
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(cloudFile()))), "start");
    ASSERT_EQ(backupsNamed("before-icloud-replace-").size(), 1u);
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(backupsNamed("before-icloud-replace-")[0]))),
              "cloud");

    // The question is asked while switching from another folder to iCloud, so the storage first
    // returns to the local one. The cloud's file then gets a new mark, since the replacement above
    // left "start" in it.
    QCoro::waitFor(storage->setICloud(false));
    SimDesktop::CloudDevice::replace(root(), cloudFile(), marked("cloud again").encoded());
    alerts.answer(0); // use the cloud's
    QCoro::waitFor(storage->setICloud(true));
    EXPECT_EQ(lastApplied(), "cloud again");
}

TEST_F(ConfigurationStorageFolders, PlaceholdersConflictsAndRefusals) {
    SimDesktop::CloudDevice::replace(root(), cloudFile(), marked("cloud").encoded());
    // With the file evicted, the cloud folder looks empty to a plain check for existence. The
    // switch must recognise the placeholder and stop; taking the folder for empty would write
    // "start" over a configuration that still exists in the cloud.
    SimDesktop::CloudDevice::evict(cloudFile());
    QCoro::waitFor(storage->setICloud(true));
    EXPECT_EQ(storage->error().value_or(""),
              "切换失败，仍使用原目录：iCloud 配置尚未下载，请在访达中下载后重试。");
    EXPECT_FALSE(std::filesystem::exists(cloudFile())) << "never written over the placeholder";

    // Puts a whole file back in place of the placeholder, so that the next refusal is due to the
    // conflict version and not to the missing download.
    SimDesktop::CloudDevice::replace(root(), cloudFile(), marked("cloud").encoded());
    SimDesktop::CloudDevice::addConflictVersion(root(), cloudFile(), "{}");
    QCoro::waitFor(storage->setICloud(true));
    EXPECT_EQ(storage->error().value_or(""),
              "切换失败，仍使用原目录：iCloud 配置存在冲突版本，请在访达中处理后重新加载。");
    EXPECT_EQ(storage->directory(), local());

    // Choosing a folder: the panel, then the confirmation of a folder that holds a configuration.
    const auto chosen = root() / "chosen";
    writeFile(chosen / "tavrin.json", marked("chosen").encoded());
    desktop_.filePanels().answerOpen(std::vector<std::string>{chosen.string()});
    desktop_.alerts().answer(0);
    QCoro::waitFor(storage->chooseDirectory());
    EXPECT_EQ(desktop_.filePanels().requests().back().options.title, "选择 Tavrin 配置目录");
    EXPECT_EQ(desktop_.alerts().requests().back().message, "使用此目录中的配置？");
    EXPECT_EQ(storage->directory(), chosen);
    EXPECT_EQ(storage->status(), "已切换配置目录");
    EXPECT_EQ(lastApplied(), "chosen");
}

TEST_F(ConfigurationStorageFolders, NoICloudDriveIsolatedModeAndImportOverAPlaceholder) {
    std::filesystem::remove_all(cloudDrive());
    QCoro::waitFor(storage->setICloud(true));
    EXPECT_EQ(storage->error().value_or(""),
              "未找到 iCloud Drive。请先在系统设置中登录 Apple 账户并开启 iCloud Drive。");
    // This storage is not started, so the refusal does not depend on a loaded document. The Drive
    // folder is still missing at this point, yet the message speaks of the verification mode,
    // which shows that the mode is checked first.
    auto isolated = makeStorage(std::nullopt, true);
    QCoro::waitFor(isolated->setICloud(true));
    EXPECT_EQ(isolated->error().value_or(""), "验证模式不修改 iCloud 目录。");

    // The configuration folder holds only the placeholder: an import must not create a file there.
    const auto cloud = root() / "cloud";
    writeFile(cloud / "tavrin.json", marked("cloud").encoded());
    SimDesktop::CloudDevice::evict(cloud / "tavrin.json");
    auto inCloud = makeStorage(cloud);
    inCloud->start(marked("seed"), std::nullopt);
    settle(*inCloud);
    writeFile(root() / "import.json", marked("imported").encoded());
    desktop_.filePanels().answerOpen(std::vector<std::string>{(root() / "import.json").string()});
    // The start could not load anything from this folder. Import is the way back from a broken
    // file, but here a new file at the name would compete with the cloud's copy, so it has to be
    // refused.
    QCoro::waitFor(inCloud->importConfiguration());
    EXPECT_EQ(inCloud->error().value_or(""), "导入失败：iCloud 配置尚未下载，请在访达中下载后重试。");
    EXPECT_FALSE(std::filesystem::exists(cloud / "tavrin.json"));
}

} // namespace

} // namespace ConfigurationStorageTests
