#include "StorageFixture.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QThread>

#include <atomic>
#include <functional>
#include <string>

// Named: the suite is built as one unit, and other files keep the same names in theirs.
namespace StorageLineTests {

using namespace TavrinStorageTests;

constexpr const char *rereadPrefix = "外部配置暂不可用，继续使用上次有效配置：";
constexpr const char *startFailedPrefix = "读取失败，原文件已保留：";

// The session's coordination, counting the calls made to it and those made on the main thread:
// every coordinated read and write, every presenter registered.
class ThreadCheckedCoordination : public Platform::FileCoordination {
public:
    explicit ThreadCheckedCoordination(Platform::FileCoordination &inner) : inner_(inner) {}

    bool coordinateReading(const std::filesystem::path &file,
                           const std::function<void(const std::filesystem::path &)> &reader) override {
        count();
        return inner_.coordinateReading(file, reader);
    }
    bool coordinateWriting(const std::filesystem::path &file,
                           const std::function<void(const std::filesystem::path &)> &writer) override {
        count();
        return inner_.coordinateWriting(file, writer);
    }
    std::vector<std::filesystem::path>
    unresolvedConflictVersions(const std::filesystem::path &file) override {
        count();
        return inner_.unresolvedConflictVersions(file);
    }
    Platform::Subscription
    addPresenter(const std::filesystem::path &folder, const std::string &queueName,
                 std::function<void(const Platform::PresenterNotice &)> onNotice) override {
        count();
        return inner_.addPresenter(folder, queueName, std::move(onNotice));
    }

    std::atomic<int> calls = 0;
    std::atomic<int> onMain = 0;

private:
    void count() {
        ++calls;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++onMain;
    }

    Platform::FileCoordination &inner_;
};

class ConfigurationStorageLine : public StorageFixture {
protected:
    std::filesystem::path file() const { return local() / "tavrin.json"; }
};

// The start reads the file, and the watch begins later on the folder's line: an edit made in between
// reached no monitor, so the watch's beginning reads it; a file as the start left it is not read again.
TEST_F(ConfigurationStorageLine, AnEditMadeBeforeTheFileIsWatchedIsReadOnceItIs) {
    auto unknownVersion = marked("start").toJson();
    unknownVersion["schemaVersion"] = 99;
    struct Case {
        const char *what;
        std::string atStart; // empty: the start seeds the file
        std::string edit;    // empty: the file left as the start left it
        const char *applied;
        const char *error; // the start of the error line, "" for none
    };
    const Case cases[] = {
        {"another document", "", marked("edited").encoded(), "edited", ""},
        {"an unknown version", "", unknownVersion.dump(2), "<none>", rereadPrefix},
        {"no edit", "", "", "<none>", ""},
        {"a broken file left broken", "{ broken", "", "<none>", startFailedPrefix},
        {"a broken file mended", "{ broken", marked("mended").encoded(), "mended", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(local());
        if (!c.atStart.empty())
            writeFile(file(), c.atStart);
        auto storage = makeStorage();
        int rereads = 0;
        QObject::connect(storage.get(), &Tavrin::ConfigurationStorage::rereadFinished, [&] { ++rereads; });
        storage->start(marked("seed"), std::nullopt);
        settle(*storage);
        applied.clear();
        if (!c.edit.empty())
            writeFile(file(), c.edit);
        storage->startMonitoring();
        settle(*storage);
        EXPECT_EQ(lastApplied(), c.applied);
        EXPECT_TRUE(storage->error().value_or("").starts_with(c.error)) << storage->error().value_or("");
        EXPECT_EQ(storage->error().has_value(), *c.error != '\0') << storage->error().value_or("");
        EXPECT_EQ(rereads, c.edit.empty() ? 0 : 1);
    }
}

// Whatever the person does, the folder in use, a folder moved to and the monitors are looked at by
// lines of file work, never by the main thread that answers the keyboard tap.
TEST_F(ConfigurationStorageLine, NoCoordinatedCallIsMadeOnTheMainThread) {
    ThreadCheckedCoordination checked(coordination_);
    auto storage = makeStorage(std::nullopt, false, &checked);
    storage->start(marked("start"), std::nullopt);
    storage->startMonitoring();
    settle(*storage);
    ASSERT_TRUE(saveSettled(*storage, marked("saved")));
    writeFile(file(), marked("outside").encoded());
    ASSERT_TRUE(TestSupport::waitFor([&] { return lastApplied() == "outside"; }));
    storage->reload();
    settle(*storage);

    const auto chosen = root() / "chosen";
    writeFile(chosen / "tavrin.json", marked("chosen").encoded());
    desktop_.filePanels().answerOpen(std::vector<std::string>{chosen.string()});
    desktop_.alerts().answer(0); // 使用此目录中的配置
    QCoro::waitFor(storage->chooseDirectory());
    ASSERT_EQ(storage->directory(), chosen);
    writeFile(root() / "import.json", marked("imported").encoded());
    desktop_.filePanels().answerOpen(std::vector<std::string>{(root() / "import.json").string()});
    desktop_.alerts().answer(0); // 使用配置
    QCoro::waitFor(storage->importConfiguration());
    EXPECT_EQ(lastApplied(), "imported");
    writeFile(chosen / "tavrin.json", marked("outside again").encoded());
    ASSERT_TRUE(TestSupport::waitFor([&] { return lastApplied() == "outside again"; }));
    storage->stopMonitoring();
    settle(*storage);
    storage.reset();

    EXPECT_GT(checked.calls, 10);
    EXPECT_EQ(checked.onMain, 0);
}

} // namespace StorageLineTests
