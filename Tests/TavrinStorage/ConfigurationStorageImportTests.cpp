#include "ConfigurationStorageTest.h"
#include "StorageFixture.h"

#include "Support/FuseShare.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace ConfigurationStorageImportTests {

namespace {

using namespace TavrinStorageTests;
using Quenlar::ConfigurationDocument;
using ConfigurationStorageStart = StorageFixture;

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
    EXPECT_TRUE(backupsNamed("before-import").empty());

    panels.answerOpen(std::vector<std::string>{source.string()});
    alerts.answer(0);
    QCoro::waitFor(storage->importConfiguration());
    EXPECT_EQ(alerts.requests().back().message, "替换当前配置？");
    EXPECT_EQ(alerts.requests().back().informativeText.rfind("键盘 ", 0), 0u);
    EXPECT_EQ(lastApplied(), "imported");
    EXPECT_EQ(storage->status(), "导入成功 · 已保留原配置备份");
    EXPECT_EQ(backupsNamed("before-import-file-").size(), 1u);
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
    writeFile(backing / "in" / "import.json", marked("imported").encoded());
    const auto share = root() / "share";
    auto mounted = std::make_unique<TestSupport::FuseShare>(
        share, backing.path(),
        TestSupport::FuseShare::Delays{.read = TestSupport::FuseShare::never,
                                       .write = TestSupport::FuseShare::never});
    auto &panels = desktop_.filePanels();
    panels.answerSave((share / "out" / "copy.json").string());
    auto exporting = storage->exportConfiguration();
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return storage->fileWork() == "正在导出到“" + (share / "out").string() + "”…";
    })) << storage->fileWork().value_or("none");
    panels.answerOpen(std::vector<std::string>{(share / "in" / "import.json").string()});
    auto importing = storage->importConfiguration();
    const std::string dropped = " 已停止导出“copy.json”，以新的导入为准。";
    EXPECT_EQ(storage->fileWork(), "正在读取“" + (share / "in" / "import.json").string() + "”…" + dropped);
    EXPECT_TRUE(storage->save(marked("meanwhile")));
    settle(*storage);
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return storage->fileWork() ==
               "“" + (share / "in").string() + "”没有响应，导入将在它响应后继续。" + dropped;
    })) << storage->fileWork().value_or("none");
    EXPECT_FALSE(importing.isReady());

    mounted.reset();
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
        const auto asked = desktop_.alerts().requests().size();
        QCoro::waitFor(storage->importConfiguration());
        if (c.within) {
            EXPECT_EQ(storage->status(), "导入成功 · 已保留原配置备份");
            EXPECT_TRUE(readFile(file()) == sized);
        } else {
            EXPECT_EQ(storage->error().value_or(""), "导入失败：配置文件超过 5 MB。");
            EXPECT_EQ(desktop_.alerts().requests().size(), asked);
        }

        writeFile(file(), sized);
        struct stat before {};
        ASSERT_EQ(::stat(file().c_str(), &before), 0);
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
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longestPause = std::max(longestPause, now - last);
        last = now;
    });
    ticks.start(10);
    QCoro::waitFor(storage->importConfiguration());
    ticks.stop();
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
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(static_cast<std::uint64_t>(after.st_size), huge);
    EXPECT_EQ(backupsNamed("").size(), 1u) << "no document was loaded to back up";
    EXPECT_LT(longestPause, std::chrono::seconds(2)) << "the main thread was held up";
}

} // namespace

} // namespace ConfigurationStorageImportTests
