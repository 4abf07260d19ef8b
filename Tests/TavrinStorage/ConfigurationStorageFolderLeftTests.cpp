#include "GatedCoordination.h"
#include "StorageFixture.h"

#include <QCoro/QCoroTask>

namespace {

using namespace TavrinStorageTests;
using Quenlar::ConfigurationDocument;

// What the folder's line still had for the folder left when a move was put in force.
class ConfigurationStorageFolderLeft : public StorageFixture {
protected:
    void TearDown() override {
        gate.recover();
        gate.open();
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
    void moveTo(const std::filesystem::path &folder) {
        desktop_.filePanels().answerOpen(std::vector<std::string>{folder.string()});
        QCoro::waitFor(storage->chooseDirectory());
        ASSERT_EQ(storage->directory(), folder);
    }
    std::string fileMark(const std::filesystem::path &folder) const {
        return markOf(ConfigurationDocument::decode(readFile(folder / "tavrin.json")));
    }

    GatedCoordination gate{coordination_};
    std::unique_ptr<Tavrin::ConfigurationStorage> storage;
};

// The person chose to use the new folder's own document: a change that waited behind a write to the
// folder left is not written over it.
TEST_F(ConfigurationStorageFolderLeft, AChangeThatWaitedForTheFolderLeftIsNotWrittenOverTheChosenDocument) {
    storage = startedStorage();
    const auto chosen = root() / "chosen";
    writeFile(chosen / "tavrin.json", marked("chosen's own").encoded());
    gate.shut(local());
    EXPECT_TRUE(storage->save(marked("held")));
    EXPECT_TRUE(storage->save(marked("waiting")));
    desktop_.alerts().answer(0); // 使用配置
    moveTo(chosen);
    EXPECT_EQ(lastApplied(), "chosen's own");
    gate.open();
    settle(*storage);
    EXPECT_EQ(fileMark(chosen), "chosen's own") << "the folder's file the person chose to load";
    EXPECT_EQ(lastApplied(), "chosen's own");
}

// A write to the folder left that fails after the move was put in force says nothing of the folder
// in use, which holds the document in force.
TEST_F(ConfigurationStorageFolderLeft, AWriteToTheFolderLeftFailingLateIsNotToldAsAFailedSave) {
    storage = startedStorage();
    const auto newer = root() / "newer";
    std::filesystem::create_directories(newer);
    gate.shut(local());
    EXPECT_TRUE(storage->save(marked("held")));
    moveTo(newer);
    EXPECT_EQ(fileMark(newer), "held");
    gate.fail(local());
    settle(*storage);
    EXPECT_EQ(storage->error(), std::nullopt);
    EXPECT_EQ(storage->status(), "已切换配置目录");
}

// A folder left that does not answer holds nothing of the folder moved to: a change made there is
// written while the old folder still holds its write.
TEST_F(ConfigurationStorageFolderLeft, TheFolderMovedToIsWrittenWhileTheFolderLeftStillHoldsAWrite) {
    const auto share = root() / "share" / "cfg";
    writeFile(share / "tavrin.json", marked("share").encoded());
    storage = startedStorage(share);
    const auto local = root() / "local";
    std::filesystem::create_directories(local);
    gate.shut(share);
    EXPECT_TRUE(storage->save(marked("held")));
    moveTo(local);
    EXPECT_TRUE(storage->save(marked("after the move")));
    EXPECT_TRUE(
        TestSupport::waitFor([&] { return fileMark(local) == "after the move"; }, std::chrono::seconds(10)))
        << "written into the folder in use: " << fileMark(local)
        << "; card: " << storage->fileWork().value_or("");
}

// A start whose folder does not answer, and a move to a folder whose own document the person chose:
// that folder is watched as any folder in use, and an outside edit there is put in force.
TEST_F(ConfigurationStorageFolderLeft, AnEditInTheFolderMovedToWhileTheStartStillWaitsIsPutInForce) {
    const auto share = root() / "share" / "cfg";
    writeFile(share / "tavrin.json", marked("share").encoded());
    const auto chosen = root() / "chosen";
    writeFile(chosen / "tavrin.json", marked("chosen's own").encoded());
    gate.shut(share);
    storage = makeStorage(share, false, &gate);
    storage->start(marked("seed"), std::nullopt);
    storage->startMonitoring();
    desktop_.alerts().answer(0); // 使用配置
    moveTo(chosen);
    ASSERT_EQ(lastApplied(), "chosen's own");
    writeFile(chosen / "tavrin.json", marked("edited outside").encoded());
    EXPECT_TRUE(
        TestSupport::waitFor([&] { return lastApplied() == "edited outside"; }, std::chrono::seconds(10)))
        << "starting: " << storage->starting();
}

// The note of a change kept at the last quit is told once, whatever the person did while the start
// waited.
TEST_F(ConfigurationStorageFolderLeft, TheNoteOfTheLastQuitIsToldOnceWhenAReloadCameBeforeTheStartsAnswer) {
    storage = startedStorage();
    gate.shut(local());
    EXPECT_TRUE(storage->save(marked("held")));
    storage.reset();
    gate.open();
    gate.drain();
    const auto kept = backupsNamed("unwritten-");
    ASSERT_EQ(kept.size(), 1u);
    const std::string note = "上次退出时未能写入配置目录的修改已备份到本机：" + kept[0].filename().string();
    gate.shut(local());
    storage = makeStorage({}, false, &gate);
    storage->start(marked("seed"), std::nullopt);
    storage->reload();
    bool started = false;
    QObject::connect(storage.get(), &Tavrin::ConfigurationStorage::started, [&] {
        started = true;
        EXPECT_EQ(storage->error().value_or(""), note);
    });
    gate.open();
    settle(*storage);
    EXPECT_TRUE(started);
}

} // namespace
