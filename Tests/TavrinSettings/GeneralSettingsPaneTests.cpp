/*
 * Drives the general settings page over a fake desktop and checks both what it shows and what it
 * passes on. The fixture owns the input model and the settings objects, and open() builds a page
 * on them, with or without a hand-set updater. A test then clicks switches and buttons and reads
 * the answer from two sides: the page's own labels, and the desktop's preferences, login items or
 * opened addresses. A change made behind the page's back has to be announced, by an updater signal
 * or a refresh of the login item, before the page is expected to show it.
 */
#include "Platform/AccessibilityProperties.h"
#include "ShellFixture.h"

#include "Ombrisk/Widgets/AppearanceModel.h"
#include "Ombrisk/Widgets/NativeAppearanceChoice.h"
#include "Ombrisk/Widgets/NativeAppearancePicker.h"
#include "Ruskell/UpdaterLanguage.h"
#include "Tavrin/Settings/General/ConfigurationPane.h"
#include "Tavrin/Settings/General/GeneralSettingsPane.h"
#include "Tavrin/Settings/General/SoftwareUpdates.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/PermissionCard.h"
#include "Tavrin/Shell/AppVisibilitySettings.h"
#include "Tavrin/Shell/LoginItemSettings.h"
#include "Tavrin/Window/TavrinIconRenderer.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

namespace {

using Platform::LoginItemStatus;
using Tavrin::GeneralSettingsPane;
using Tavrin::switchNamed;

// The updater as the page sees it, set by hand; it keeps what the page asked of it.
class FakeSoftwareUpdates : public Tavrin::SoftwareUpdates {
public:
    // The getters return the public fields as they stand at the call. Assigning a field tells the
    // page nothing, so a test emits the matching signal afterwards.
    std::string statusText() const override { return status; }
    std::string actionTitle() const override { return title; }
    bool actionDisabled() const override { return disabled; }
    void performPrimaryAction() override { ++primaryActions; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool enabled) override {
        // Stored before the signal goes out, so a slot that reads the getter back sees the new
        // value.
        automatic = enabled;
        emit automaticallyChecksForUpdatesChanged();
    }
    std::optional<std::vector<std::string>> preferredLanguages() const override { return languages; }
    std::optional<std::string> changelogURL(std::string_view language) const override {
        if (!hasChangelog)
            return std::nullopt;
        // The language ends the address, so the address that was opened shows which language the
        // page asked for.
        return "https://example.test/changelog/" + std::string(language);
    }

    std::string status = "上次检查：从未";
    std::string title = "检查更新";
    bool disabled = false;
    bool automatic = true;
    int primaryActions = 0;
    // Empty unless a test fills it, which stands for an updater with no languages of its own.
    std::optional<std::vector<std::string>> languages;
    bool hasChangelog = true;
};

class GeneralSettingsPaneTest : public ShellFixture {
protected:
    void SetUp() override { model = makeModel(); }
    void TearDown() override {
        // The page was built on *model, so it goes first, while the model still exists and runs.
        pane.reset();
        model->stop();
    }
    // Replaces the page of an earlier call, so references into that one end here. Without an
    // updater the page still builds, and its update section keeps its heading.
    GeneralSettingsPane &open(Tavrin::SoftwareUpdates *withUpdater = nullptr) {
        pane = std::make_unique<GeneralSettingsPane>(
            desktop, GeneralSettingsPane::Models{*model, withUpdater, loginItem, visibility, appearance});
        pane->resize(1000, 2000);
        return *pane;
    }
    // Asks whether the widget would show if the page did. Most tests leave the page unshown, where
    // isVisible() would be false for everything in it.
    bool shown(QWidget &widget) { return widget.isVisibleTo(pane.get()); }

    std::unique_ptr<Tavrin::InputModel> model;
    // This and the next two members are built from the fixture's desktop. The visibility and
    // appearance models share one standard preferences store, the same one the tests read back.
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
    // Both entries start out shown. The first click hides one, which is not yet enough for the
    // warning; the second hides the other.
    switchNamed(*pane, "在 Dock 中显示").click();
    EXPECT_FALSE(shown(pane->hiddenWarning()));
    switchNamed(*pane, "在菜单栏中显示").click();
    EXPECT_TRUE(shown(pane->hiddenWarning()));
    EXPECT_EQ(pane->hiddenWarning().text(),
              "两个入口均已隐藏。需要重新打开设置时，请在“应用程序”中再次打开 Tavrin。");
    // Read from the store rather than the page, to show that the clicks were written through.
    EXPECT_FALSE(desktop.preferences().standard()->boolean("showsDockIcon"));
    EXPECT_FALSE(desktop.preferences().standard()->boolean("showsMenuBarIcon"));
    switchNamed(*pane, "在 Dock 中显示").click();
    EXPECT_FALSE(shown(pane->hiddenWarning()));
    EXPECT_TRUE(visibility.showsDockIcon());
}

// The login row follows the system: approval pending shows its text and the way to the settings;
// a refused change shows the sentence in red and the switch what the system reports.
TEST_F(GeneralSettingsPaneTest, LoginItemShowsTheApprovalStateAndARefusal) {
    // The same login items that loginItem was made from, so what is set here is what the page
    // meets as the system's answer.
    auto &items = *desktop.loginItems();
    open();
    auto &login = switchNamed(*pane, "登录时自动启动");
    EXPECT_FALSE(login.isChecked());
    EXPECT_EQ(pane->loginDetailLine().text(), "让你的输入习惯随时待命");
    EXPECT_FALSE(shown(pane->loginItemsButton()));

    // Set before the click, because the registration that the click asks for has to meet it. The
    // switch then reads on although approval is still pending.
    items.setNeedsApproval(true);
    login.click();
    EXPECT_TRUE(login.isChecked());
    EXPECT_EQ(pane->loginDetailLine().text(), "需要在系统设置中允许");
    ASSERT_TRUE(shown(pane->loginItemsButton()));
    EXPECT_EQ(pane->loginItemsButton().text(), "打开登录项设置");
    pane->loginItemsButton().click();
    EXPECT_EQ(items.settingsOpened(), 1);
    items.approve();
    // The approval was given on the system's side; the refresh makes the settings object read it,
    // and the page follows.
    loginItem.refresh();
    EXPECT_EQ(pane->loginDetailLine().text(), "让你的输入习惯随时待命");
    EXPECT_FALSE(shown(pane->loginItemsButton()));

    // One failure only: the first click is refused and leaves the switch on, the second goes
    // through and clears the error.
    items.failNextUnregisters(1);
    login.click();
    EXPECT_TRUE(login.isChecked()) << "the system kept it";
    EXPECT_TRUE(shown(pane->loginError()));
    EXPECT_EQ(pane->loginError().text(), "无法更新登录项，请将 Tavrin 放入「应用程序」后重试。");
    login.click();
    EXPECT_FALSE(login.isChecked());
    EXPECT_FALSE(shown(pane->loginError()));
}

// The update card shows the updater's own line and button and reads them again when the updater
// tells of a change; the button and the switch reach the updater, and the switch follows it.
TEST_F(GeneralSettingsPaneTest, UpdatesShowTheUpdatersStateAndReachIt) {
    FakeSoftwareUpdates updates;
    open(&updates);
    EXPECT_EQ(pane->updateStatus().text(), "上次检查：从未");
    EXPECT_EQ(pane->updateButton().text(), "检查更新");
    EXPECT_TRUE(pane->updateButton().isEnabled());
    pane->updateButton().click();
    EXPECT_EQ(updates.primaryActions, 1);

    // Line, title and disabled state all change before the single signal, so the page has to read
    // all three again on it.
    updates.status = "正在检查更新…";
    updates.title = "正在检查";
    updates.disabled = true;
    emit updates.statusChanged();
    EXPECT_EQ(pane->updateStatus().text(), "正在检查更新…");
    EXPECT_EQ(pane->updateButton().text(), "正在检查");
    EXPECT_FALSE(pane->updateButton().isEnabled());

    auto &automatic = switchNamed(*pane, "自动提示新版");
    EXPECT_TRUE(automatic.isChecked());
    automatic.click();
    EXPECT_FALSE(updates.automatic);
    EXPECT_FALSE(automatic.isChecked());
    // Written to the field, not through the setter, so the change comes from the updater's side
    // and not from the page's switch.
    updates.automatic = true;
    emit updates.automaticallyChecksForUpdatesChanged();
    EXPECT_TRUE(automatic.isChecked());
}

// The change log opens in the updater's languages when it has some, else in the application's;
// nothing opens when the build has no change-log page.
TEST_F(GeneralSettingsPaneTest, UpdateHistoryOpensInTheUpdatersLanguage) {
    struct Case {
        std::optional<std::vector<std::string>> languages;
        std::string code;
    };
    // Asked at run time, so the last case holds whatever language the test process runs in.
    const std::string current(Ruskell::UpdaterLanguage::current().code());
    // In the first case "fr" is passed over and "zh_TW", underscore and all, becomes "zh-Hant"; in
    // the second "en-GB" is reduced to "en".
    for (const auto &[languages, code] :
         std::vector<Case>{{std::vector<std::string>{"fr", "zh_TW"}, "zh-Hant"},
                           {std::vector<std::string>{"en-GB"}, "en"},
                           {std::nullopt, current}}) {
        FakeSoftwareUpdates updates;
        updates.languages = languages;
        open(&updates).historyButton().click();
        // Stops the test before back() is called on an empty list, which would be undefined.
        ASSERT_FALSE(desktop.workspace().opened().empty()) << code;
        EXPECT_EQ(desktop.workspace().opened().back(), "https://example.test/changelog/" + code);
    }

    FakeSoftwareUpdates pageless;
    pageless.hasChangelog = false;
    // The list still holds the addresses from the loop above, so the check compares its size
    // before and after the click instead of expecting it empty.
    const auto opened = desktop.workspace().opened().size();
    open(&pageless).historyButton().click();
    EXPECT_EQ(desktop.workspace().opened().size(), opened);
}

// The palette picker speaks the desktop's first language, as the updater beside it does, whatever
// locale the process was started with (a shell's C.UTF-8 would be English).
TEST_F(GeneralSettingsPaneTest, ThePalettePickerSpeaksTheDesktopsLanguageNotTheProcesss) {
    struct ShellLocale {
        // A member's initialiser runs before the constructor's body, so the old value is taken
        // before it is overwritten. Unset is kept apart from empty, so the destructor can remove
        // the variable again.
        std::optional<QByteArray> kept =
            qEnvironmentVariableIsSet("LC_ALL") ? std::optional(qgetenv("LC_ALL")) : std::nullopt;
        ShellLocale() { qputenv("LC_ALL", "C.UTF-8"); }
        ~ShellLocale() { kept ? qputenv("LC_ALL", *kept) : qunsetenv("LC_ALL"); }
    } shellLocale;
    struct Case {
        std::vector<std::string> languages;
        const char *heading;
        const char *ocean;
    };
    // The Chinese cases tell the desktop's language from the process's. French has no texts of its
    // own here and falls back to English.
    for (const auto &c : std::vector<Case>{{{"zh-Hant-HK", "en"}, "圖示與強調色", "海藍"},
                                           {{"zh-Hans"}, "图标与高亮色", "海蓝"},
                                           {{"fr"}, "Icon & Accent Color", "Ocean"}}) {
        SCOPED_TRACE(c.languages.front());
        // Set before open(), so each page is built under the languages of its case.
        desktop.settings().languages = c.languages;
        auto *picker = open().findChild<Ombrisk::NativeAppearancePicker *>();
        ASSERT_NE(picker, nullptr);
        QStringList texts;
        for (const auto *label : picker->findChildren<QLabel *>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.heading))) << texts.join(u'|').toStdString();
        // Only the start is compared, which leaves room for more after the colour's name.
        EXPECT_TRUE(picker->choice(Ombrisk::NativeAccentPalette::ocean)
                        ->accessibleName()
                        .startsWith(QString::fromUtf8(c.ocean)));
    }
}

TEST_F(GeneralSettingsPaneTest, SectionsInOrderTheVersionLineAndTheColumnWidth) {
    open();
    QStringList headings;
    // Headings are recognised by weight and size in their style sheet, so restyling one drops it
    // from the list. The order is that of the object tree, not of positions on screen.
    for (auto *label : pane->findChildren<QLabel *>())
        if (label->styleSheet().contains("font-weight: 500") &&
            label->styleSheet().contains("font-size: 12px"))
            headings << label->text();
    EXPECT_EQ(headings.join("|"), "外观|配置与同步|权限与连接|启动|显示位置|软件更新");
    EXPECT_NE(pane->configuration(), nullptr);
    EXPECT_EQ(pane->permissionCard().trustText(), "已授权");
    EXPECT_EQ(pane->versionLine().text(), "Tavrin ") << "no bundle: nothing after the name";
    // Wider than the column may grow; showing the page and running the events lets the layout
    // settle before the width is read. The column then stays at the left edge, at x 0, instead of
    // being centred.
    pane->resize(1600, 2000);
    pane->show();
    QCoreApplication::processEvents();
    EXPECT_LE(pane->column().width(), GeneralSettingsPane::maximumColumnWidth + 60);
    EXPECT_EQ(pane->column().x(), 0);
}

// A text button keeps room on both sides of its title, the short "管理" and the long
// "查看完整更新日志" alike: the style's own margins left them touching their edges.
TEST_F(GeneralSettingsPaneTest, TextButtonsKeepRoomBesideTheirTitles) {
    FakeSoftwareUpdates updates;
    open(&updates).show();
    QCoreApplication::processEvents();
    for (const char *identifier : {"config.manage", "general.updateHistory"}) {
        QAbstractButton *button = nullptr;
        for (auto *candidate : pane->findChildren<QAbstractButton *>())
            if (candidate->property(Platform::AccessibilityProperties::identifier).toString() ==
                QLatin1String(identifier))
                button = candidate;
        ASSERT_NE(button, nullptr) << identifier;
        // The 24 pixels are both sides together: a title 30 wide needs a button of at least 54.
        EXPECT_GE(button->width() - button->fontMetrics().horizontalAdvance(button->text()), 24)
            << identifier << " " << button->width();
    }
}

} // namespace
