/*
 * Runs a configuration storage against real files and checks what each operation leaves behind:
 * the file's bytes, the documents handed on for use, the error and the status text. Tests on
 * ConfigurationStorageTest begin with a ready storage whose file holds "start"; those on the
 * StorageFixture alias build and start their own, because the state at start is what they vary or
 * because they need a failing file service. Work ends asynchronously, so an operation is followed
 * by a settle or a bounded wait before its results are read. The fixture's `applied` list collects
 * the documents handed on, so it is cleared wherever an earlier entry could satisfy or spoil a
 * later check.
 */
#include "ConfigurationStorageTest.h"
#include "StorageFixture.h"

#include "Quenlar/ConfigurationGuide.h"
#include "SimDesktop/Protocol/CloudDevice.h"
#include "Support/WaitFor.h"

#include <QCoro/QCoroTask>

#include <sys/stat.h>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace ConfigurationStorageSaveTests {

namespace {

using namespace TavrinStorageTests;
using Quenlar::ConfigurationDocument;

// Opens the error of a start that left the file alone; the expected texts below are this prefix
// plus the reason, so both must match the storage's wording exactly.
constexpr const char *readFailed = "读取失败，原文件已保留：";
constexpr const char *notYetAvailable =
    "配置文件尚不可用，请等待云盘下载或检查配置目录。不会自动创建配置覆盖云端内容。";
// Opens the error of a failed re-read while a document is already in force, unlike readFailed,
// which belongs to a start that has none.
constexpr const char *rereadPrefix = "外部配置暂不可用，继续使用上次有效配置：";

using ConfigurationStorageStart = StorageFixture;

// Every state the configuration file can be in at start.
TEST_F(ConfigurationStorageStart, SeedsAdoptsOrLeavesTheFileAlone) {
    // One starting state and its outcome. An empty expectedError means the storage becomes ready
    // with the seed; any other text must equal the whole error, and the file must stay as it was.
    struct Case {
        const char *name;
        std::function<std::filesystem::path(StorageFixture &)> prepare; // answers the folder to start in
        // Handed to start() as its second argument. With no file present it blocks seeding and
        // becomes the reason shown; with a valid file it has no effect, as the end of this test
        // checks.
        std::optional<std::string> legacyError;
        std::string expectedError; // "" ready
    };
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
             // One byte over the cap, so this is the smallest size to be refused. The content is
             // only spaces, which is no document either, yet the expected reason is the size.
             writeFile(f.local() / "tavrin.json", std::string(ConfigurationDocument::sizeCap + 1, ' '));
             return f.local();
         },
         {},
         std::string(readFailed) + "配置文件超过 5 MB。"},
        {"conflicted",
         [](StorageFixture &f) {
             writeFile(f.local() / "tavrin.json", marked("mine").encoded());
             // The file itself is valid here; the conflict version alone must keep it from being
             // adopted.
             SimDesktop::CloudDevice::addConflictVersion(f.root(), f.local() / "tavrin.json", "{}");
             return f.local();
         },
         {},
         std::string(readFailed) + "iCloud 配置存在冲突版本，请在访达中处理后重新加载。"},
        {"not downloaded",
         [](StorageFixture &f) {
             const auto folder = f.root() / "cloud";
             writeFile(folder / "tavrin.json", marked("cloud").encoded());
             // The file has to be written before it can be evicted. The expected error is the same
             // as for a chosen folder with no file, so neither is seeded over.
             SimDesktop::CloudDevice::evict(folder / "tavrin.json");
             return folder;
         },
         {},
         std::string(readFailed) + notYetAvailable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so what the last one left must go first. Otherwise a "no
        // file" case would find the seed written by the case before it.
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
            // A storage that never became ready must refuse a save too, or the save would
            // overwrite the very file the start had left alone.
            EXPECT_FALSE(saveSettled(*storage, marked("later")));
        }
    }
    {
        // std::filesystem::exists follows links, so it reports false for this one although the
        // name is taken. Treating that as "no file" would seed through or over the link; a read
        // failure is expected instead.
        SCOPED_TRACE("a link whose target is missing");
        std::filesystem::remove_all(local());
        std::filesystem::create_directories(local());
        const auto target = root() / "elsewhere" / "tavrin.json";
        std::filesystem::create_symlink(target, local() / "tavrin.json");
        auto storage = makeStorage();
        storage->start(marked("seed"), std::nullopt);
        settle(*storage);
        EXPECT_FALSE(storage->ready());
        EXPECT_TRUE(storage->error().value_or("").starts_with(std::string(readFailed) + "无法读取文件“"))
            << storage->error().value_or("");
        EXPECT_EQ(std::filesystem::read_symlink(local() / "tavrin.json"), target) << "the link is left alone";
        // symlink_status looks at the target path itself, so this shows that nothing was created
        // at the far end of the link.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
        // Frees the name, so that the valid file written next does not meet the dangling link.
        std::filesystem::remove(local() / "tavrin.json");
    }
    // A valid file is adopted as it is.
    writeFile(local() / "tavrin.json", marked("valid").encoded());
    auto storage = makeStorage();
    // The seed and the older files' error are both passed although a valid file exists; "valid"
    // being applied shows that the file wins over each of them.
    storage->start(marked("seed"), "ignored");
    settle(*storage);
    EXPECT_EQ(lastApplied(), "valid");
}

TEST_F(ConfigurationStorageTest, SavesTheWholeDocumentOnlyWhenItsBytesDiffer) {
    // The inode number identifies the file behind the name. A save that puts a new file in its
    // place changes the number, even if the bytes are equal.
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
        // Starts from a complete document and spoils one built-in text, then adds a key of the
        // user's own. begin() may be dereferenced only because marked() supplies at least one
        // guide entry.
        auto old = marked("changed");
        old._guide.begin()->second = "outdated";
        old._guide["mine"] = "kept";
        return old.encoded();
    }());
    // Brings the edited file into force first. Without it the next save would meet a file changed
    // from outside and be refused, as in AFailedSaveBacksUpRollsBackAndSaysSo.
    storage->reload();
    settle(*storage);
    auto fromModels = marked("changed");
    // With the guide emptied, texts found in the written file cannot have come from the document
    // passed to save().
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
    // Leaves the reload as the only source of entries, so that a size of 1 below means it handed
    // on exactly one document.
    applied.clear();
    storage->reload();
    settle(*storage);
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_EQ(lastApplied(), "changed");
    struct stat afterReload {};
    ::stat(file().c_str(), &afterReload);
    EXPECT_EQ(afterReload.st_ino, beforeReload.st_ino);
    // The bytes are compared as well as the inode, since a write in place would keep the inode.
    EXPECT_EQ(readFile(file()), onDisk);
}

TEST_F(ConfigurationStorageTest, AFailedSaveBacksUpRollsBackAndSaysSo) {
    // Changes the file without a reload, so it no longer matches what the storage last read, and
    // the save must be refused rather than overwrite "outside".
    writeFile(file(), marked("outside").encoded());
    EXPECT_FALSE(saveSettled(*storage, marked("unsaved")));
    EXPECT_EQ(storage->error().value_or(""), "保存失败，已恢复上次有效配置：配置已被其它设备或程序修改，请重"
                                             "新加载后再编辑。 未保存的修改已备份到本机。");
    // SetUp cleared `applied` after the start, so this "start" can only be the rollback handing
    // the last valid document out again.
    EXPECT_EQ(lastApplied(), "start") << "the models go back to the last valid document";
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(file()))), "outside");
    const auto copies = backupsNamed("unsaved-");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(copies[0]))), "unsaved");
}

// A write that fails for any other reason (a folder that cannot be written, the coordination
// service), and a backup that fails as well.
TEST_F(ConfigurationStorageStart, AWriteFailureRollsBackWithOrWithoutABackup) {
    // Declared before the storage, which receives a pointer to it: locals are destroyed in reverse
    // order, so the fake outlives its user.
    PlatformFakes::FakeFileCoordination failing;
    auto storage = makeStorage(std::nullopt, false, &failing);
    storage->start(marked("start"), std::nullopt);
    settle(*storage);
    ASSERT_TRUE(storage->ready());
    // Armed only after the start has settled, so that the failure meets the save and not the
    // seeding. It is armed again before the second save.
    failing.failNext("无法写入配置目录。");
    EXPECT_FALSE(saveSettled(*storage, marked("first")));
    EXPECT_EQ(storage->error().value_or(""),
              "保存失败，已恢复上次有效配置：无法写入配置目录。 未保存的修改已备份到本机。");
    EXPECT_EQ(lastApplied(), "start");

    // The first failure left a backup folder here. It is replaced by a plain file of the same
    // name, so no backup can be stored under that path, and the error must then drop its sentence
    // about a local backup.
    std::filesystem::remove_all(backups());
    writeFile(backups(), "a file where the backups folder belongs");
    failing.failNext("无法写入配置目录。");
    EXPECT_FALSE(saveSettled(*storage, marked("second")));
    EXPECT_EQ(storage->error().value_or(""), "保存失败，已恢复上次有效配置：无法写入配置目录。");
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(local() / "tavrin.json"))), "start");
}

// Outside edits through the file monitor (real presenters), each applied within half a second.
TEST_F(ConfigurationStorageTest, OutsideEditsAreAppliedOrRefusedAndNeverWrittenBack) {
    storage->startMonitoring();
    settle(*storage);
    EXPECT_EQ(appliedAfter([&] {
                  // Saves the way many editors do: the text goes to a side file in the same
                  // folder, which is then renamed over the real one, so the name passes to a
                  // different file.
                  writeFile(local() / ".tavrin.json.swp", marked("renamed").encoded());
                  std::filesystem::rename(local() / ".tavrin.json.swp", file());
              }),
              "renamed");
    EXPECT_EQ(appliedAfter([&] { writeFile(file(), marked("in place").encoded()); }), "in place");
    EXPECT_EQ(appliedAfter([&] {
                  // For a moment there is no file at all; the document applied afterwards must be
                  // the recreated one.
                  std::filesystem::remove(file());
                  writeFile(file(), marked("recreated").encoded());
              }),
              "recreated");
    EXPECT_EQ(readFile(file()), marked("recreated").encoded()) << "applying never writes the file back";

    EXPECT_EQ(appliedAfter([&] { writeFile(file(), "{ broken"); }), "<none>");
    // appliedAfter watches only for applied documents, so the error gets its own wait. ASSERT
    // stops the test before the next line would dereference an empty optional.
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
    // SetUp left the list empty, so the two reloads account for both entries although the file did
    // not change between them.
    EXPECT_EQ(applied.size(), 2u) << "an unchanged file is applied again";
    SimDesktop::CloudDevice::addConflictVersion(root(), file(), "{}");
    storage->reload();
    settle(*storage);
    EXPECT_EQ(storage->error().value_or(""),
              "重新加载失败：iCloud 配置存在冲突版本，请在访达中处理后重新加载。");
    // Ends the conflict before the reveal and export steps. The failed reload left "edited" in
    // force, which is what the export below must contain.
    SimDesktop::CloudDevice::resolveConflicts(root(), file());

    storage->reveal();
    EXPECT_EQ(desktop_.workspace().opened().back(), file().string());

    auto &panels = desktop_.filePanels();
    // The extra "." spells the configuration file's own path differently, as in
    // local/./tavrin.json. Comparing the two paths as plain text would miss that they are one
    // file, and the export must be refused.
    panels.answerSave((local() / "." / "tavrin.json").string());
    QCoro::waitFor(storage->exportConfiguration());
    EXPECT_EQ(storage->error().value_or(""), "请选择其它文件，当前配置已自动保存。");
    const auto copy = root() / "out" / "copy.json";
    // The folder is made first, so the export needs to create only the copy and the schema file
    // beside it.
    std::filesystem::create_directories(copy.parent_path());
    panels.answerSave(copy.string());
    QCoro::waitFor(storage->exportConfiguration());
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(copy))), "edited");
    EXPECT_TRUE(std::filesystem::exists(copy.parent_path() / "tavrin.schema.json"));
    EXPECT_EQ(storage->status(), "已导出 copy.json");
    EXPECT_EQ(panels.requests().back().options.title, "导出 Tavrin 配置");
    EXPECT_EQ(panels.requests().back().options.proposedName, "tavrin.json");
}

} // namespace

} // namespace ConfigurationStorageSaveTests
