/*
 * Moves a configuration storage between its local folder, a simulated iCloud Drive and a folder
 * picked in a panel, and checks which document wins each time. Each document carries a mark, so a
 * test can tell from the file, the backups or the last applied document whose content survived.
 * Answers for the simulated alerts and panels are queued before the call that will ask for them,
 * since QCoro::waitFor returns only when that call has finished. Refused moves are checked by
 * their error text and by what is left on disk.
 */
#include "ConfigurationStorageTest.h"
#include "StorageFixture.h"

#include "SimDesktop/Protocol/CloudDevice.h"
#include "Support/WaitFor.h"

#include <QCoro/QCoroTask>

#include <chrono>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace ConfigurationStorageFolderTests {

namespace {

using namespace TavrinStorageTests;
using Quenlar::ConfigurationDocument;

class ConfigurationStorageFolders : public ConfigurationStorageTest {
protected:
    // The drive folder has to exist before a test switches to iCloud, because a missing one is
    // refused as iCloud Drive not being found. It is made ahead of the base set-up, so it is
    // already there for whatever that does.
    void SetUp() override {
        std::filesystem::create_directories(cloudDrive());
        ConfigurationStorageTest::SetUp();
    }
    std::filesystem::path cloudDrive() const {
        return home() / "Library" / "Mobile Documents" / "com~apple~CloudDocs";
    }
    // The configuration sits in a Tavrin subfolder of the drive, and SetUp creates only the drive
    // itself.
    std::filesystem::path cloudFile() const { return cloudDrive() / "Tavrin" / "tavrin.json"; }
};

TEST_F(ConfigurationStorageFolders, ICloudOnEmptyThenBackWithEveryBackup) {
    QCoro::waitFor(storage->setICloud(true));
    EXPECT_TRUE(storage->usesICloud());
    EXPECT_EQ(storage->status(), "已写入 iCloud Drive · 上传与下载由 macOS 管理");
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(cloudFile()))), "start");
    EXPECT_EQ(backupsNamed("before-directory-change-").size(), 1u);
    // The preference holds the folder, not the file in it. The makeStorage() below is given no
    // folder, so this value is what leads it back to iCloud.
    EXPECT_EQ(desktop_.preferences().standard()->string("TavrinConfigurationDirectory"),
              cloudFile().parent_path().string());

    // A restart opens the remembered folder; changes in the old folder are no longer noticed.
    storage = makeStorage();
    storage->start(marked("seed"), std::nullopt);
    settle(*storage);
    EXPECT_TRUE(storage->usesICloud());
    storage->startMonitoring();
    settle(*storage);
    // Drops whatever the start applied, so that the emptiness check below sees only what the edit
    // in the old folder might cause.
    applied.clear();
    writeFile(file(), marked("old folder").encoded());
    // The condition is never true, so this waits out the full 300 ms. Checking at once would pass
    // even if the old folder were still watched, as its notice would not have had time to arrive.
    TestSupport::waitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(applied.empty());

    // A third mark tells the documents apart on the way back: "in cloud" must end up in the local
    // file, and the "old folder" text it replaces must turn up in the backup.
    storage->save(marked("in cloud"));
    settle(*storage);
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

    // The number is the button's index in the list checked below: 0 uses the cloud's document, 1
    // replaces it, 2 cancels.
    alerts.answer(2); // 取消
    QCoro::waitFor(storage->setICloud(true));
    EXPECT_FALSE(storage->usesICloud());
    EXPECT_EQ(alerts.requests().back().message, "iCloud 中已有 Tavrin 配置");
    // A result of 0 from rfind with position 0 means the text starts with this prefix; what
    // follows it is left open.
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

    // Going back to local makes the next call a real switch again. The new mark "cloud again" then
    // shows that the cloud's present content is applied, not the "cloud" document replaced
    // earlier.
    QCoro::waitFor(storage->setICloud(false));
    SimDesktop::CloudDevice::replace(root(), cloudFile(), marked("cloud again").encoded());
    alerts.answer(0); // use the cloud's
    QCoro::waitFor(storage->setICloud(true));
    EXPECT_EQ(lastApplied(), "cloud again");
}

TEST_F(ConfigurationStorageFolders, PlaceholdersConflictsAndRefusals) {
    SimDesktop::CloudDevice::replace(root(), cloudFile(), marked("cloud").encoded());
    // After eviction nothing exists under the file's own name, so a plain existence check would
    // take the folder for an empty one and write into it.
    SimDesktop::CloudDevice::evict(cloudFile());
    QCoro::waitFor(storage->setICloud(true));
    EXPECT_EQ(storage->error().value_or(""),
              "切换失败，仍使用原目录：iCloud 配置尚未下载，请在访达中下载后重试。");
    EXPECT_FALSE(std::filesystem::exists(cloudFile())) << "never written over the placeholder";

    // Puts the file itself back, so that the conflict version is the only reason left to refuse.
    SimDesktop::CloudDevice::replace(root(), cloudFile(), marked("cloud").encoded());
    SimDesktop::CloudDevice::addConflictVersion(root(), cloudFile(), "{}");
    QCoro::waitFor(storage->setICloud(true));
    EXPECT_EQ(storage->error().value_or(""),
              "切换失败，仍使用原目录：iCloud 配置存在冲突版本，请在访达中处理后重新加载。");
    EXPECT_EQ(storage->directory(), local());

    // Choosing a folder: the panel, then the confirmation of a folder that holds a configuration.
    const auto chosen = root() / "chosen";
    writeFile(chosen / "tavrin.json", marked("chosen").encoded());
    // One call uses both answers, the panel's folder first and then button 0 of the confirmation.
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
    // The drive is still missing here, so getting this message rather than the one above also
    // shows that isolated mode is checked before the drive is looked for.
    auto isolated = makeStorage(std::nullopt, true);
    QCoro::waitFor(isolated->setICloud(true));
    EXPECT_EQ(isolated->error().value_or(""), "验证模式不修改 iCloud 目录。");

    // The configuration folder holds only the placeholder: an import must not create a file there.
    const auto cloud = root() / "cloud";
    // This folder lies outside the simulated drive and is handed straight to makeStorage, so the
    // placeholder must be noticed without iCloud ever being switched on.
    writeFile(cloud / "tavrin.json", marked("cloud").encoded());
    SimDesktop::CloudDevice::evict(cloud / "tavrin.json");
    auto inCloud = makeStorage(cloud);
    inCloud->start(marked("seed"), std::nullopt);
    settle(*inCloud);
    writeFile(root() / "import.json", marked("imported").encoded());
    desktop_.filePanels().answerOpen(std::vector<std::string>{(root() / "import.json").string()});
    QCoro::waitFor(inCloud->importConfiguration());
    EXPECT_EQ(inCloud->error().value_or(""), "导入失败：iCloud 配置尚未下载，请在访达中下载后重试。");
    EXPECT_FALSE(std::filesystem::exists(cloud / "tavrin.json"));
}

// A folder that holds a configuration is asked about before anything is written there: declined, the
// folder is left as it was, with no schema beside the file.
TEST_F(ConfigurationStorageFolders, AFolderDeclinedIsLeftAsItWas) {
    const auto chosen = root() / "chosen";
    writeFile(chosen / "tavrin.json", marked("chosen").encoded());
    desktop_.filePanels().answerOpen(std::vector<std::string>{chosen.string()});
    // This question has cancel at index 1, unlike the three-button iCloud one, where it is 2.
    desktop_.alerts().answer(1); // 取消
    QCoro::waitFor(storage->chooseDirectory());
    EXPECT_EQ(desktop_.alerts().requests().back().message, "使用此目录中的配置？");
    EXPECT_EQ(storage->directory(), local());
    EXPECT_FALSE(std::filesystem::exists(chosen / "tavrin.schema.json"));
    EXPECT_EQ(markOf(ConfigurationDocument::decode(readFile(chosen / "tavrin.json"))), "chosen");
}

} // namespace

} // namespace ConfigurationStorageFolderTests
