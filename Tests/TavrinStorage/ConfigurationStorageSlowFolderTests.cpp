#include "GatedCoordination.h"
#include "StorageFixture.h"

#include <QCoro/QCoroTask>

namespace {

using namespace TavrinStorageTests;
using Quenlar::ConfigurationDocument;

class ConfigurationStorageSlowFolder : public StorageFixture {
protected:
    void TearDown() override {
        // The folder answers at last; what its line still does ends before the files go.
        gate.drain();
        if (storage)
            settle(*storage);
    }
    std::unique_ptr<Tavrin::ConfigurationStorage>
    startedStorage(std::optional<std::filesystem::path> folder = {}) {
        auto made = makeStorage(folder, false, &gate);
        made->start(marked("start"), std::nullopt);
        settle(*made);
        applied.clear();
        return made;
    }
    // A move to `folder` chosen in the panel, under way.
    QCoro::Task<> moveTo(const std::filesystem::path &folder) {
        desktop_.filePanels().answerOpen(std::vector<std::string>{folder.string()});
        return storage->chooseDirectory();
    }
    std::string fileMark(const std::filesystem::path &folder) const {
        return markOf(ConfigurationDocument::decode(readFile(folder / "tavrin.json")));
    }
    std::string moving(const std::filesystem::path &folder) const {
        return "正在切换到“" + folder.string() + "”…";
    }
    std::string saving(const std::filesystem::path &folder) const {
        return "正在保存到“" + folder.string() + "”…";
    }
    std::string unanswered(const std::filesystem::path &folder, const std::string &then) const {
        return "“" + folder.string() + "”没有响应，" + then;
    }

    // "没有响应" is said after 2 s; a loaded machine gets room, but not ten times as long.
    static constexpr std::chrono::seconds saidWithin{10};
    GatedCoordination gate{coordination_};
    std::unique_ptr<Tavrin::ConfigurationStorage> storage;
};

// While the folder holds a write, every change is accepted at once and the card says so, then that
// the folder does not answer; once it answers, only the newest change waiting is written after the
// one it held, and nothing is rolled back.
TEST_F(ConfigurationStorageSlowFolder, ChangesAreInForceAtOnceAndOnlyTheNewestIsWrittenWhenTheFolderAnswers) {
    storage = startedStorage();
    const auto writesBefore = gate.writes();
    gate.shut();
    EXPECT_TRUE(storage->save(marked("first")));
    EXPECT_EQ(storage->fileWork().value_or(""), saving(local()));
    EXPECT_TRUE(TestSupport::waitFor(
        [&] { return storage->fileWork() == unanswered(local(), "将在它响应后保存。"); }, saidWithin));
    EXPECT_TRUE(storage->save(marked("second")));
    EXPECT_TRUE(storage->save(marked("third")));
    EXPECT_FALSE(storage->settled());
    EXPECT_EQ(fileMark(local()), "start");
    gate.open();
    settle(*storage);
    EXPECT_EQ(fileMark(local()), "third");
    EXPECT_EQ(gate.writes() - writesBefore, 2) << "the held one and the newest";
    EXPECT_TRUE(applied.empty()) << "nothing rolled back";
    EXPECT_EQ(storage->error(), std::nullopt);
    EXPECT_EQ(storage->fileWork(), std::nullopt);
}

// The storage goes while the folder holds a change: it goes at once, the change is kept as a local
// backup, and the next start names it, once.
TEST_F(ConfigurationStorageSlowFolder, AChangeTheFolderHadNotTakenAtTheEndIsBackedUpAndNamedAtTheNextStart) {
    storage = startedStorage();
    gate.shut();
    EXPECT_TRUE(storage->save(marked("held")));
    storage.reset();
    const auto kept = backupsNamed("unwritten-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(kept[0]))), "held");
    gate.drain();

    storage = startedStorage();
    EXPECT_EQ(storage->error().value_or(""),
              "上次退出时未能写入配置目录的修改已备份到本机：" + kept[0].filename().string());
    storage = startedStorage();
    EXPECT_EQ(storage->error(), std::nullopt) << "named once";
}

// A start whose folder does not answer holds nothing: no document in force yet, the card says the
// folder does not answer, nothing is saved; the folder's document is taken when it answers.
TEST_F(ConfigurationStorageSlowFolder, AStartWhoseFolderDoesNotAnswerTakesItsDocumentWhenItAnswers) {
    writeFile(local() / "tavrin.json", marked("on disk").encoded());
    gate.shut();
    storage = makeStorage(std::nullopt, false, &gate);
    storage->start(marked("seed"), std::nullopt);
    EXPECT_TRUE(storage->starting());
    EXPECT_FALSE(storage->ready());
    EXPECT_TRUE(TestSupport::waitFor(
        [&] { return storage->fileWork() == unanswered(local(), "将在它响应后读取。"); }, saidWithin));
    EXPECT_FALSE(storage->save(marked("meanwhile")));
    gate.open();
    settle(*storage);
    EXPECT_TRUE(storage->ready());
    EXPECT_EQ(lastApplied(), "on disk");
    EXPECT_EQ(fileMark(local()), "on disk");
}

// A change made while a move waits on the new folder goes with the move: in force and in the new
// folder's file; the move's card goes once it is done.
TEST_F(ConfigurationStorageSlowFolder, AChangeDuringAMoveGoesWithIt) {
    storage = startedStorage();
    const auto target = root() / "share" / "cfg";
    std::filesystem::create_directories(target);
    gate.shut();
    auto move = moveTo(target);
    EXPECT_TRUE(TestSupport::waitFor(
        [&] { return storage->fileWork() == unanswered(target, "切换将在它响应后完成。"); }, saidWithin));
    EXPECT_TRUE(storage->save(marked("meanwhile")));
    gate.open();
    QCoro::waitFor(std::move(move));
    settle(*storage);
    EXPECT_EQ(storage->directory(), target);
    EXPECT_TRUE(applied.empty()) << "the models keep what the person chose last";
    EXPECT_EQ(fileMark(target), "meanwhile");
    EXPECT_EQ(storage->fileWork(), std::nullopt);
}

// A second move begun while the first waits decides where the configuration lives, whichever ends
// last; the card goes once both are done.
TEST_F(ConfigurationStorageSlowFolder, TheNewerMoveWins) {
    storage = startedStorage();
    const auto older = root() / "share" / "older", newer = root() / "share" / "newer";
    std::filesystem::create_directories(older);
    std::filesystem::create_directories(newer);
    gate.shut();
    auto first = moveTo(older);
    ASSERT_TRUE(TestSupport::waitFor([&] { return storage->fileWork() == moving(older); }));
    auto second = moveTo(newer);
    EXPECT_TRUE(TestSupport::waitFor(
        [&] { return storage->fileWork() == unanswered(newer, "切换将在它响应后完成。"); }, saidWithin));
    gate.open();
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(storage->directory(), newer);
    EXPECT_EQ(storage->fileWork(), std::nullopt);
}

// Two moves into one folder while it stalls (iCloud Drive switched on twice): the later finds what the
// earlier wrote there and the folder is in use, rather than the later failing on a file that was not
// there when it looked.
TEST_F(ConfigurationStorageSlowFolder, TwoMovesIntoOneStallingFolderEndInIt) {
    storage = startedStorage();
    const auto iCloud = storage->iCloudFolder();
    std::filesystem::create_directories(iCloud.parent_path());
    gate.shut();
    auto first = storage->setICloud(true);
    auto second = storage->setICloud(true);
    gate.open();
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(storage->directory(), iCloud);
    EXPECT_EQ(storage->error(), std::nullopt);
    EXPECT_EQ(fileMark(iCloud), "start");
}

// A move that a later one superseded while its folder stalled asks nothing when the folder answers:
// the question would be about a choice the person has left.
TEST_F(ConfigurationStorageSlowFolder, AMoveSupersededWhileItWaitedAsksNothing) {
    storage = startedStorage();
    const auto older = root() / "share" / "older", newer = root() / "share" / "newer";
    std::filesystem::create_directories(newer);
    writeFile(older / "tavrin.json", marked("older's own").encoded());
    gate.shut();
    auto first = moveTo(older);
    auto second = moveTo(newer);
    gate.open();
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    EXPECT_TRUE(desktop_.alerts().requests().empty());
    EXPECT_EQ(storage->directory(), newer);
    EXPECT_EQ(fileMark(newer), "start");
}

// An older move whose folder answers only after a newer move was done leaves the newer's folder in use.
TEST_F(ConfigurationStorageSlowFolder, AnOlderMoveEndingAfterTheNewerTakesNothingOver) {
    storage = startedStorage();
    const auto older = root() / "share" / "older", newer = root() / "newer";
    std::filesystem::create_directories(older);
    std::filesystem::create_directories(newer);
    gate.shut(older);
    auto first = moveTo(older);
    ASSERT_TRUE(TestSupport::waitFor([&] { return gate.inside() == 1; }));
    QCoro::waitFor(moveTo(newer));
    ASSERT_EQ(storage->directory(), newer);
    gate.open();
    QCoro::waitFor(std::move(first));
    settle(*storage);
    EXPECT_EQ(storage->directory(), newer);
    EXPECT_EQ(fileMark(newer), "start");
    EXPECT_EQ(storage->fileWork(), std::nullopt);
}

// An import confirmed while the folder holds its file is the person's act like a change: in force
// at once, and a change made after it is written over it once the folder answers, nothing rolled
// back; the import is then not told as done, and the file it replaced is still kept.
TEST_F(ConfigurationStorageSlowFolder, AnImportIsInForceAtOnceAndAChangeAfterItIsWrittenOverIt) {
    storage = startedStorage();
    const auto source = root() / "import.json";
    writeFile(source, marked("imported").encoded());
    gate.shut(local());
    desktop_.filePanels().answerOpen(std::vector<std::string>{source.string()});
    auto importing = storage->importConfiguration();
    ASSERT_TRUE(TestSupport::waitFor([&] { return lastApplied() == "imported"; }));
    EXPECT_EQ(fileMark(local()), "start");
    EXPECT_TRUE(storage->save(marked("after")));
    EXPECT_FALSE(importing.isReady());
    gate.open();
    ASSERT_TRUE(TestSupport::waitFor([&] { return importing.isReady(); }));
    settle(*storage);
    EXPECT_EQ(fileMark(local()), "after");
    EXPECT_EQ(lastApplied(), "imported") << "nothing rolled back";
    EXPECT_EQ(storage->error(), std::nullopt);
    EXPECT_NE(storage->status(), "导入成功 · 已保留原配置备份");
    ASSERT_EQ(backupsNamed("before-import-file-").size(), 1u);
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(backupsNamed("before-import-file-")[0]))),
              "start");
}

// An import whose file cannot be replaced (the folder's server ends) is rolled back as a failed save
// is, the imported document kept as a local backup, and says that the import failed.
TEST_F(ConfigurationStorageSlowFolder, AnImportTheFolderCannotTakeIsRolledBackAndSaysSo) {
    storage = startedStorage();
    const auto source = root() / "import.json";
    writeFile(source, marked("imported").encoded());
    gate.fail(local());
    desktop_.filePanels().answerOpen(std::vector<std::string>{source.string()});
    QCoro::waitFor(storage->importConfiguration());
    settle(*storage);
    gate.recover();
    EXPECT_TRUE(storage->error().value_or("").starts_with("导入失败：")) << storage->error().value_or("");
    EXPECT_EQ(lastApplied(), "start");
    EXPECT_EQ(fileMark(local()), "start");
    ASSERT_EQ(backupsNamed("unsaved-").size(), 1u);
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(backupsNamed("unsaved-")[0]))), "imported");
}

// An import stopped while the folder's line looks for a cloud placeholder (behind a write the
// folder holds) asks nothing once the folder answers.
TEST_F(ConfigurationStorageSlowFolder, AnImportStoppedWhileTheFolderIsLookedAtNeverAsks) {
    storage = startedStorage();
    const auto source = root() / "import.json";
    writeFile(source, marked("imported").encoded());
    gate.shut(local());
    EXPECT_TRUE(storage->save(marked("held")));
    desktop_.filePanels().answerOpen(std::vector<std::string>{source.string()});
    auto importing = storage->importConfiguration();
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return storage->fileWork() == "正在读取“" + local().string() + "”…";
    })) << "the import's file was read; its look at the folder waits behind the write";
    storage->stopFileWork();
    gate.open();
    ASSERT_TRUE(TestSupport::waitFor([&] { return importing.isReady(); }));
    settle(*storage);
    EXPECT_TRUE(desktop_.alerts().requests().empty());
    EXPECT_EQ(fileMark(local()), "held");
    EXPECT_TRUE(applied.empty());
}

// Alerts that run `onQuestion` when asked and answer what it returns.
class SlowFolderAlerts : public Platform::Alerts {
public:
    std::function<int()> onQuestion;
    QCoro::Task<int> run(Platform::AlertOptions, std::shared_ptr<Platform::CancelToken>) override {
        co_return onQuestion();
    }
};

// A change made while the cloud's file is being replaced by the document in force goes with the
// move: it stays in force and the cloud's file holds it.
TEST_F(ConfigurationStorageSlowFolder, AChangeWhileTheCloudsFileIsReplacedGoesWithTheMove) {
    SlowFolderAlerts alerts;
    storage = makeStorage({}, false, &gate, nullptr, &alerts);
    storage->start(marked("start"), std::nullopt);
    settle(*storage);
    applied.clear();
    const auto cloud = storage->iCloudFolder();
    writeFile(cloud / "tavrin.json", marked("cloud").encoded());
    bool asked = false;
    alerts.onQuestion = [&] {
        asked = true;
        gate.shut(cloud);
        return 1; // 用当前配置替换 iCloud
    };
    auto move = storage->setICloud(true);
    ASSERT_TRUE(TestSupport::waitFor([&] { return asked; }));
    EXPECT_TRUE(storage->save(marked("meanwhile")));
    gate.open();
    ASSERT_TRUE(TestSupport::waitFor([&] { return move.isReady(); }));
    settle(*storage);
    EXPECT_TRUE(storage->usesICloud());
    EXPECT_TRUE(applied.empty()) << "the models keep what the person chose last";
    EXPECT_EQ(fileMark(cloud), "meanwhile");
}

// An import confirmed while the folder holds a write, and a change after it: the file there (edited
// outside meanwhile) is replaced and kept, not refused for its edit, and the change lands over it.
TEST_F(ConfigurationStorageSlowFolder, AnImportBehindAHeldWriteReplacesTheFileAndTheChangeAfterItLands) {
    SlowFolderAlerts alerts;
    storage = makeStorage({}, false, &gate, nullptr, &alerts);
    storage->start(marked("start"), std::nullopt);
    settle(*storage);
    const auto source = root() / "import.json";
    writeFile(source, marked("imported").encoded());
    alerts.onQuestion = [&] {
        gate.shut(local());
        EXPECT_TRUE(storage->save(marked("held")));
        writeFile(local() / "tavrin.json", marked("outside").encoded());
        return 0; // 使用配置
    };
    desktop_.filePanels().answerOpen(std::vector<std::string>{source.string()});
    auto importing = storage->importConfiguration();
    ASSERT_TRUE(TestSupport::waitFor([&] { return lastApplied() == "imported"; }));
    EXPECT_TRUE(storage->save(marked("after")));
    gate.open();
    ASSERT_TRUE(TestSupport::waitFor([&] { return importing.isReady(); }));
    settle(*storage);
    EXPECT_EQ(fileMark(local()), "after");
    EXPECT_EQ(storage->error(), std::nullopt);
    ASSERT_EQ(backupsNamed("before-import-file-").size(), 1u);
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(backupsNamed("before-import-file-")[0]))),
              "outside");
}

// An outside edit that a re-read (or 重新加载) found while the person changed something is not
// written over: the read was asked before the change, so it is dropped, and the change, made
// without the edit, is refused by the file as any save over an outside edit is. The file keeps the
// edit, which is then put in force, and the change is kept as a local backup.
TEST_F(ConfigurationStorageSlowFolder, AnOutsideEditFoundAsThePersonChangedSomethingIsNotWrittenOver) {
    for (const bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "重新加载" : "a re-read");
        const std::string outside = reload ? "edited before 重新加载" : "edited before a re-read";
        storage = startedStorage();
        std::filesystem::remove_all(backups());
        gate.shut();
        writeFile(local() / "tavrin.json", marked(outside).encoded());
        if (reload)
            storage->reload();
        else
            storage->poll();
        EXPECT_TRUE(storage->save(marked("mine")));
        gate.open();
        settle(*storage);
        EXPECT_EQ(fileMark(local()), outside);
        EXPECT_EQ(lastApplied(), outside);
        const auto unsaved = backupsNamed("unsaved");
        ASSERT_EQ(unsaved.size(), 1u);
        EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(unsaved[0]))), "mine");
    }
}

// A re-read asked before a move, held by the folder left, holds none of the folder in use: an
// outside edit there is put in force while the folder left still does not answer.
TEST_F(ConfigurationStorageSlowFolder, AReReadTheFolderLeftHoldsHoldsNoneOfTheFolderInUse) {
    storage = startedStorage();
    const auto next = root() / "next";
    std::filesystem::create_directories(next);
    gate.shut(local());
    storage->poll();
    const auto move = moveTo(next);
    ASSERT_TRUE(TestSupport::waitFor([&] { return move.isReady(); }));
    ASSERT_EQ(storage->directory(), next);
    writeFile(next / "tavrin.json", marked("edited outside").encoded());
    storage->poll();
    EXPECT_TRUE(
        TestSupport::waitFor([&] { return lastApplied() == "edited outside"; }, std::chrono::seconds(10)))
        << "re-reading: " << storage->rereading();
}

} // namespace
