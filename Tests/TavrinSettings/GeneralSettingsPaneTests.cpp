#include "ShellFixture.h"

#include "Ombrisk/Widgets/AppearanceModel.h"
#include "Ruskell/Runtime/NativeUpdater.h"
#include "Support/WaitFor.h"
#include "Tavrin/Settings/ConfigurationPane.h"
#include "Tavrin/Settings/GeneralSettingsPane.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/PermissionCard.h"
#include "Tavrin/Shell/AppVisibilitySettings.h"
#include "Tavrin/Shell/LoginItemSettings.h"
#include "Tavrin/Shell/UI/TavrinIconRenderer.h"

#include <QLabel>
#include <QPushButton>

namespace {

using Platform::LoginItemStatus;
using Tavrin::GeneralSettingsPane;
using Tavrin::switchNamed;

class GeneralSettingsPaneTest : public ShellFixture {
protected:
    void SetUp() override { model = makeModel(); }
    void TearDown() override {
        pane.reset();
        model->stop();
    }
    GeneralSettingsPane &open(Ruskell::NativeUpdater *withUpdater = nullptr) {
        pane = std::make_unique<GeneralSettingsPane>(
            desktop, GeneralSettingsPane::Models{*model, withUpdater, loginItem, visibility, appearance});
        pane->resize(1000, 2000);
        return *pane;
    }
    static Ruskell::NativeUpdateConfiguration unreachable() {
        auto c = Ruskell::NativeUpdateConfiguration::standard();
        c.isEnabled = true;
        c.manifestURL = "https://127.0.0.1:9/tavrin/downloads/latest.json";
        c.allowedDownloadHosts = {"127.0.0.1"};
        return c;
    }
    bool shown(QWidget &widget) { return widget.isVisibleTo(pane.get()); }

    std::unique_ptr<Tavrin::InputModel> model;
    Tavrin::LoginItemSettings loginItem{desktop.loginItems()};
    Tavrin::AppVisibilitySettings visibility{desktop.preferences().standard()};
    Ombrisk::AppearanceModel appearance{Ombrisk::NativeAccentPalette::terracotta, "palette",
                                        desktop.preferences().standard(),
                                        Tavrin::TavrinIconRenderer::builder(desktop), nullptr};
    std::unique_ptr<GeneralSettingsPane> pane;
};

TEST_F(GeneralSettingsPaneTest, HidingBothEntriesWarnsAndEitherBackRemovesTheWarning) {
    open();
    EXPECT_FALSE(shown(pane->hiddenWarning()));
    switchNamed(*pane, "在 Dock 中显示").click();
    EXPECT_FALSE(shown(pane->hiddenWarning()));
    switchNamed(*pane, "在菜单栏中显示").click();
    EXPECT_TRUE(shown(pane->hiddenWarning()));
    EXPECT_EQ(pane->hiddenWarning().text(),
              "两个入口均已隐藏。需要重新打开设置时，请在“应用程序”中再次打开 Tavrin。");
    EXPECT_FALSE(desktop.preferences().standard()->boolean("showsDockIcon"));
    EXPECT_FALSE(desktop.preferences().standard()->boolean("showsMenuBarIcon"));
    switchNamed(*pane, "在 Dock 中显示").click();
    EXPECT_FALSE(shown(pane->hiddenWarning()));
    EXPECT_TRUE(visibility.showsDockIcon());
}

// The login row follows the system: approval pending shows its text and the way to the settings;
// a refused change shows the sentence in red and the switch what the system reports.
TEST_F(GeneralSettingsPaneTest, LoginItemShowsTheApprovalStateAndARefusal) {
    auto &items = *desktop.loginItems();
    open();
    auto &login = switchNamed(*pane, "登录时自动启动");
    EXPECT_FALSE(login.isChecked());
    EXPECT_EQ(pane->loginDetailLine().text(), "让你的输入习惯随时待命");
    EXPECT_FALSE(shown(pane->loginItemsButton()));

    items.setNeedsApproval(true);
    login.click();
    EXPECT_TRUE(login.isChecked());
    EXPECT_EQ(pane->loginDetailLine().text(), "需要在系统设置中允许");
    ASSERT_TRUE(shown(pane->loginItemsButton()));
    EXPECT_EQ(pane->loginItemsButton().text(), "打开登录项设置");
    pane->loginItemsButton().click();
    EXPECT_EQ(items.settingsOpened(), 1);
    items.approve();
    loginItem.refresh();
    EXPECT_EQ(pane->loginDetailLine().text(), "让你的输入习惯随时待命");
    EXPECT_FALSE(shown(pane->loginItemsButton()));

    items.failNextUnregisters(1);
    login.click();
    EXPECT_TRUE(login.isChecked()) << "the system kept it";
    EXPECT_TRUE(shown(pane->loginError()));
    EXPECT_EQ(pane->loginError().text(), "无法更新登录项，请将 Tavrin 放入「应用程序」后重试。");
    login.click();
    EXPECT_FALSE(login.isChecked());
    EXPECT_FALSE(shown(pane->loginError()));
}

// The update card shows the updater's own line and button; "check now" shows the check's result;
// the switch and the change log reach the updater.
TEST_F(GeneralSettingsPaneTest, UpdatesShowTheUpdatersStateAndACheckItsResult) {
    auto defaults = desktop.preferences().standard();
    Ruskell::NativeUpdater updater(unreachable(), desktop, *defaults);
    updater.preferredLanguages = std::vector<std::string>{"zh-Hans"};
    open(&updater);
    EXPECT_EQ(pane->updateButton().text().toStdString(), updater.actionTitle());
    EXPECT_EQ(pane->updateButton().text(), "检查更新");
    EXPECT_EQ(pane->updateStatus().text().toStdString(), updater.statusText());
    auto &automatic = switchNamed(*pane, "自动提示新版");
    const bool before = updater.automaticallyChecksForUpdates();
    automatic.click();
    EXPECT_NE(updater.automaticallyChecksForUpdates(), before);
    EXPECT_EQ(automatic.isChecked(), updater.automaticallyChecksForUpdates());

    pane->updateButton().click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return updater.state().kind == Ruskell::NativeUpdateState::Kind::failed; },
                                     std::chrono::seconds(20)));
    EXPECT_EQ(pane->updateStatus().text().toStdString(), updater.statusText());
    EXPECT_TRUE(pane->updateButton().isEnabled());

    pane->historyButton().click();
    ASSERT_FALSE(desktop.workspace().opened().empty());
    EXPECT_EQ(desktop.workspace().opened().back(),
              *unreachable().changelogURL("zh-Hans"));
}

TEST_F(GeneralSettingsPaneTest, SectionsInOrderTheVersionLineAndTheColumnWidth) {
    open();
    QStringList headings;
    for (auto *label : pane->findChildren<QLabel *>())
        if (label->styleSheet().contains("font-weight: 500") && label->styleSheet().contains("font-size: 12px"))
            headings << label->text();
    EXPECT_EQ(headings.join("|"), "外观|配置与同步|权限与连接|启动|显示位置|软件更新");
    EXPECT_NE(pane->configuration(), nullptr);
    EXPECT_EQ(pane->permissionCard().trustText(), "已授权");
    EXPECT_EQ(pane->versionLine().text(), "Tavrin ") << "no bundle: nothing after the name";
    pane->resize(1600, 2000);
    pane->show();
    QCoreApplication::processEvents();
    EXPECT_LE(pane->column().width(), GeneralSettingsPane::maximumColumnWidth + 60);
    EXPECT_EQ(pane->column().x(), 0);
}

} // namespace
