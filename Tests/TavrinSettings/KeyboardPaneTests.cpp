#include "ShellFixture.h"

#include "Tavrin/Settings/Keyboard/KeyboardPane.h"
#include "Tavrin/Settings/Keyboard/KeyboardRuleRow.h"
#include "Tavrin/Settings/Keyboard/RuleEditor.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/StatusLine.h"
#include "Tavrin/Settings/Rules/KeyboardShortcutRecorder.h"
#include "Tavrin/Settings/Rules/RecorderButton.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gmock/gmock.h>

using Tavrin::KeyboardPane;

namespace {

TEST(KeyboardPaneTexts, StatusAndSwitcherDetailTakeTheFirstMatchingCase) {
    LunketCore::InputPreferences on;
    on.appSwitcherEnabled = true;
    auto paused = on;
    paused.enabled = false;
    auto noSwitcher = on;
    noSwitcher.appSwitcherEnabled = false;
    EXPECT_EQ(KeyboardPane::statusText(paused, true, true), "键盘映射已暂停");
    EXPECT_EQ(KeyboardPane::statusText(on, true, false), "键盘监听已就绪");
    EXPECT_EQ(KeyboardPane::statusText(on, false, true), "已授权，键盘监听尚未启动");
    EXPECT_EQ(KeyboardPane::statusText(on, false, false), "辅助功能未授权，方向键暂不生效");
    EXPECT_EQ(KeyboardPane::switcherDetail(paused, true, "Other", ""),
              "独立版 Fenrask 优先接管，当前配置会保留");
    EXPECT_EQ(KeyboardPane::switcherDetail(paused, true, std::nullopt, ""), "键盘模块已暂停");
    EXPECT_EQ(KeyboardPane::switcherDetail(noSwitcher, true, std::nullopt, ""), "打开开关后接管系统 ⌘ Tab");
    EXPECT_EQ(KeyboardPane::switcherDetail(on, false, std::nullopt, "x"), "授权辅助功能后生效");
    EXPECT_EQ(KeyboardPane::switcherDetail(on, true, std::nullopt, ""), "");
}

class KeyboardPaneTest : public ShellFixture {
protected:
    void SetUp() override { model = makeModel(); }
    void TearDown() override { model->stop(); }
    std::unique_ptr<Tavrin::InputModel> model;

    static void record(Tavrin::KeyboardShortcutRecorder &recorder, std::uint16_t key, std::uint64_t flags) {
        SystemValues::AppEvent event;
        event.type = 10;
        event.keyCode = key;
        event.modifierFlags = flags;
        recorder.button().beginRecording();
        recorder.button().record(event);
    }
    static std::vector<std::string> names(const KeyboardPane &pane) {
        std::vector<std::string> shown;
        for (auto *row : pane.rows())
            shown.push_back(row->rule().name + (row->rule().enabled ? "" : " (off)"));
        return shown;
    }
};

// The road of a rule on the page: added through the sheet, listed, switched off, edited, searched
// and deleted, each through the keyboard model.
TEST_F(KeyboardPaneTest, ARuleIsAddedListedSwitchedEditedSearchedAndDeleted) {
    auto &keyboard = model->keyboard();
    keyboard.addApplication(desktop.bundles().addApplication("/Applications/Alpha.app", "com.example.alpha"));
    KeyboardPane pane(desktop, *model, model->keyboard());
    EXPECT_EQ(pane.heading().text(), QStringLiteral("自定义快捷键 · Alpha"));
    EXPECT_FALSE(pane.emptyCard().isHidden());
    pane.addButton().click();
    ASSERT_NE(pane.editor(), nullptr);
    EXPECT_EQ(pane.editor()->rule().bundleID, "com.example.alpha");
    record(pane.editor()->sourceRecorder(), 4, 0x40000 | 0x80000);
    record(pane.editor()->targetRecorder(), 123, 0);
    pane.editor()->saveButton().click();
    EXPECT_FALSE(keyboard.editing());
    ASSERT_THAT(names(pane), testing::ElementsAre("按一次 ⌃⌥H → 发送 ←"));
    EXPECT_TRUE(pane.emptyCard().isHidden());
    auto *row = pane.rows().front();
    EXPECT_EQ(row->summary(), QStringLiteral("按一次 ⌃⌥H  →  发送 ←"));
    EXPECT_EQ(row->enabledSwitch().accessibleName(), QStringLiteral("启用 按一次 ⌃⌥H → 发送 ←"));
    row->enabledSwitch().click();
    EXPECT_THAT(names(pane), testing::ElementsAre("按一次 ⌃⌥H → 发送 ← (off)"));
    EXPECT_EQ(pane.rows().front(), row); // updated in place
    row->editButton().click();
    ASSERT_NE(pane.editor(), nullptr);
    EXPECT_EQ(pane.editor()->title().text(), QStringLiteral("编辑快捷键"));
    pane.editor()->reject();
    EXPECT_FALSE(keyboard.editing());
    pane.searchField().setText(QStringLiteral("⌃⌥h"));
    pane.searchField().textEdited(pane.searchField().text());
    EXPECT_EQ(pane.rows().size(), 1u);
    pane.searchField().setText(QStringLiteral("nothing"));
    pane.searchField().textEdited(pane.searchField().text());
    EXPECT_TRUE(pane.rows().empty());
    EXPECT_FALSE(pane.emptyCard().isHidden());
    keyboard.setSearch("");
    pane.rows().front()->deleteButton().click();
    EXPECT_TRUE(keyboard.rules().empty());
    keyboard.setSelectedScope("*");
    EXPECT_EQ(pane.heading().text(), QStringLiteral("自定义快捷键 · 所有应用"));
}

// The panel is previewed only while the switcher may run: otherwise nothing could use or cancel it.
TEST_F(KeyboardPaneTest, ThePreviewWaitsForASwitcherThatMayRun) {
    KeyboardPane pane(desktop, *model, model->keyboard());
    auto &switcher = model->appSwitcher();
    EXPECT_FALSE(pane.previewButton().isEnabled());
    switcher.setDesiredEnabled(true);
    switcher.setTrusted(true);
    switcher.refreshRuntimeState();
    EXPECT_TRUE(pane.previewButton().isEnabled());
    switcher.setDesiredEnabled(false);
    switcher.refreshRuntimeState();
    EXPECT_FALSE(pane.previewButton().isEnabled());
}

TEST_F(KeyboardPaneTest, ARefusedChangeShowsTheModelsErrorInRed) {
    KeyboardPane pane(desktop, *model, model->keyboard());
    EXPECT_TRUE(pane.errorLine().isHidden());
    model->keyboard().addApplication("file:///Applications/Missing.app");
    EXPECT_FALSE(pane.errorLine().isHidden());
    EXPECT_EQ(pane.errorLine().text(), QStringLiteral("请选择或拖入有效的 .app 应用。"));
}

} // namespace
