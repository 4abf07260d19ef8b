/*
 * Checks the configuration card against a model's real storage, on files below the fixture's
 * folders. The tests click the card's controls, then read back its folder path, switch and error
 * line. Much of the storage's work ends after the click returns, so they wait for the visible
 * outcome or settle the storage before comparing. Answers for file panels and alerts are set
 * beforehand, because a click may ask for them at once.
 */
#include "ShellFixture.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/WaitFor.h"
#include "Tavrin/Settings/General/ConfigurationPane.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "Tavrin/Settings/Kit/ElidedLabel.h"

namespace {

using Tavrin::ConfigurationPane;
using Tavrin::InputModel;

class ConfigurationPaneTest : public ShellFixture {
protected:
    void SetUp() override {
        // The model comes first, as storage() reaches through it.
        model = makeModel();
        pane = std::make_unique<ConfigurationPane>(storage(), desktop.workspace(), desktop.systemPaths());
        pane->resize(640, 400);
    }
    void TearDown() override {
        // The pane was built on the model's storage, so it goes before the model is stopped.
        pane.reset();
        model->stop();
    }
    Tavrin::ConfigurationStorage &storage() { return *model->configurationStorage(); }
    // Names the folder without making it; a test that wants iCloud Drive to be there creates it.
    std::filesystem::path cloudDrive() {
        return desktop.paths().home() / "Library" / "Mobile Documents" / "com~apple~CloudDocs";
    }
    // Triggers the first item with this text. FAIL() leaves just this helper, and needs it to
    // return void; the calling test goes on with a failure recorded.
    void choose(const char *item) {
        for (auto *action : pane->manageMenu().actions())
            if (action->text() == item) {
                action->trigger();
                return;
            }
        FAIL() << item;
    }
    std::string error() {
        // The pane is never shown, so isVisible() would be false throughout; isVisibleTo asks
        // whether the line would appear if the pane did. A hidden line counts as no error,
        // whatever text it still holds.
        return pane->errorLine().isVisibleTo(pane.get()) ? pane->errorLine().text().toStdString() : "";
    }
    std::filesystem::path writeFile(const std::string &name, const std::string &bytes) {
        const auto path = desktop.paths().home() / name;
        Base::Files::writeAtomically(path, bytes);
        return path;
    }

    std::unique_ptr<InputModel> model;
    std::unique_ptr<ConfigurationPane> pane;
};

TEST_F(ConfigurationPaneTest, ShowsTheLocalFolderOffICloudWithTheNoteCollapsed) {
    EXPECT_FALSE(pane->iCloudSwitch().isChecked());
    EXPECT_EQ(pane->folderPath().fullText().toStdString(), dataFolder().string());
    EXPECT_FALSE(pane->note().isVisibleTo(pane.get()));
    pane->noteDisclosure().click();
    EXPECT_TRUE(pane->note().isVisibleTo(pane.get()));
    EXPECT_TRUE(pane->note().text().startsWith("让 AI 编辑配置目录中的 tavrin.json。"));
    EXPECT_EQ(error(), "");
    QStringList items;
    for (auto *action : pane->manageMenu().actions())
        items << (action->isSeparator() ? "—" : action->text());
    EXPECT_EQ(items.join("|"), "更换目录…|在访达中显示|重新加载|—|查看本机备份");
}

TEST_F(ConfigurationPaneTest, ICloudWithoutDriveStaysOffAndSaysWhy) {
    pane->iCloudSwitch().click();
    // Whether iCloud Drive is there is asked off the main thread, as any look into a person's folders.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !error().empty(); }));
    EXPECT_FALSE(pane->iCloudSwitch().isChecked());
    EXPECT_EQ(error(), "未找到 iCloud Drive。请先在系统设置中登录 Apple 账户并开启 iCloud Drive。");
}

TEST_F(ConfigurationPaneTest, ICloudOnMovesTheFolderAndOffBringsItBack) {
    // This folder is what lets the switch go on; the test before leaves it out and gets the error.
    std::filesystem::create_directories(cloudDrive());
    pane->iCloudSwitch().click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return pane->iCloudSwitch().isChecked(); }));
    EXPECT_EQ(pane->folderPath().fullText().toStdString(), (cloudDrive() / "Tavrin").string());
    pane->iCloudSwitch().click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !pane->iCloudSwitch().isChecked(); }));
    EXPECT_EQ(pane->folderPath().fullText().toStdString(), dataFolder().string());
}

// Each message the storage publishes shows in red on the card, and a success clears it.
TEST_F(ConfigurationPaneTest, ReloadImportAndExportShowWhatTheStorageSays) {
    Base::Files::writeAtomically(dataFolder() / "tavrin.json", "{ broken");
    choose("重新加载");
    settleStorage();
    EXPECT_TRUE(error().starts_with("重新加载失败：")) << error();
    EXPECT_TRUE(pane->errorLine().textInteractionFlags() & Qt::TextSelectableByMouse);
    // A good file, taken from the model's own configuration, lets the second reload succeed and
    // clear the message.
    Base::Files::writeAtomically(dataFolder() / "tavrin.json", model->portableConfiguration().encoded());
    choose("重新加载");
    settleStorage();
    EXPECT_EQ(error(), "");

    auto &panels = desktop.filePanels();
    // "[]" parses as JSON, so this import fails on its shape rather than its syntax.
    panels.answerOpen(std::vector<std::string>{writeFile("bad.json", "[]").string()});
    pane->importButton().click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !error().empty(); }));
    EXPECT_TRUE(error().starts_with("导入失败：")) << error();

    Quenlar::ConfigurationDocument imported;
    imported.input.speed = 2.5;
    panels.answerOpen(std::vector<std::string>{writeFile("good.json", imported.encoded()).string()});
    desktop.alerts().answer(0);
    pane->importButton().click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return model->preferences().speed == 2.5; }));
    EXPECT_EQ(error(), "");
    // In force at once; told as done once its file is written.
    EXPECT_TRUE(TestSupport::waitFor([&] { return storage().status() == "导入成功 · 已保留原配置备份"; }))
        << storage().status();

    // Exporting over the configuration in use is refused; a path outside its folder, below, is
    // accepted and clears that message.
    panels.answerSave((dataFolder() / "tavrin.json").string());
    pane->exportButton().click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !error().empty(); }));
    EXPECT_EQ(error(), "请选择其它文件，当前配置已自动保存。");
    panels.answerSave((desktop.paths().home() / "copy.json").string());
    pane->exportButton().click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return error().empty(); }));
    EXPECT_TRUE(std::filesystem::exists(desktop.paths().home() / "copy.json"));
}

TEST_F(ConfigurationPaneTest, MenuOpensTheFolderPanelFinderAndTheLocalBackups) {
    choose("在访达中显示");
    EXPECT_EQ(desktop.workspace().opened().back(), (dataFolder() / "tavrin.json").string());
    choose("查看本机备份");
    EXPECT_EQ(desktop.workspace().opened().back(), (dataFolder() / "Configuration Backups").string());
    desktop.filePanels().answerOpen(std::nullopt);
    choose("更换目录…");
    // Waits for the request, as back() needs at least one.
    ASSERT_TRUE(TestSupport::waitFor([&] { return !desktop.filePanels().requests().empty(); }));
    EXPECT_EQ(desktop.filePanels().requests().back().options.title, "选择 Tavrin 配置目录");
    EXPECT_EQ(pane->folderPath().fullText().toStdString(), dataFolder().string()) << "cancel changes nothing";
}

TEST_F(ConfigurationPaneTest, ALongFolderPathStaysOnOneLineWithItsMiddleElided) {
    // 200 characters are too long for a pane 640 wide, yet within the 255 that common file systems
    // allow a name.
    const auto deep = desktop.paths().home() / std::string(200, 'x') / "folder";
    std::filesystem::create_directories(deep);
    desktop.filePanels().answerOpen(std::vector<std::string>{deep.string()});
    choose("更换目录…");
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return pane->folderPath().fullText().toStdString() == deep.string();
    })) << error();
    // fullText() keeps the whole path and text() what is shown: the middle gives way to U+2026, so
    // the end, "folder", can still be read.
    const QString shown = pane->folderPath().text();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("folder"));
    EXPECT_FALSE(shown.contains('\n'));
}

} // namespace
