#include "ShellFixture.h"

#include "Support/WaitFor.h"
#include "Tavrin/Settings/Keyboard/KeyboardPane.h"
#include "Tavrin/Settings/Keyboard/KeyboardRuleRow.h"
#include "Tavrin/Settings/Keyboard/RuleEditor.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/ReadingOrder.h"
#include "Tavrin/Settings/Kit/StatusLine.h"
#include "Tavrin/Settings/Rules/KeyboardShortcutRecorder.h"
#include "Tavrin/Settings/Rules/RecorderButton.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gmock/gmock.h>

#include <functional>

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
    ASSERT_TRUE(TestSupport::waitFor([&] { return !keyboard.reading(); }));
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

// The control Tab reaches after `from`, as the window's chain runs.
QWidget *nextStop(QWidget *from) {
    for (QWidget *w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->focusProxy())
            return w;
    return nullptr;
}

// Rules added while the page shows join Tab's order where their rows stand, not at the end of the
// window's chain (here after a button made after the page, as the window's scope list is), and Tab
// never stops on the page's scrolling column. A deleted row hands the focus to its neighbour: the
// next row's first control (never its note), else the one before, else the add button (it went to
// the top of the window).
TEST_F(KeyboardPaneTest, RowsKeepTheirPlaceInTabOrderAndADeletedRowHandsTheFocusOn) {
    auto &keyboard = model->keyboard();
    keyboard.addApplication(desktop.bundles().addApplication("/Applications/Alpha.app", "com.example.alpha"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !keyboard.reading(); }));
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *pane = new KeyboardPane(desktop, *model, keyboard);
    layout->addWidget(pane);
    auto *after = new QPushButton(QStringLiteral("之后"));
    layout->addWidget(after);
    Tavrin::ReadingOrder::keep(window);
    window.resize(900, 2400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(TestSupport::waitFor([&] { return window.isActiveWindow(); }));
    for (const std::uint16_t key : {4, 38, 40}) {
        pane->addButton().click();
        ASSERT_NE(pane->editor(), nullptr);
        record(pane->editor()->sourceRecorder(), key, 0x40000 | 0x80000);
        record(pane->editor()->targetRecorder(), 123, 0);
        pane->editor()->saveButton().click();
    }
    // The sheets took the window's activation; the focus is the window's again.
    window.activateWindow();
    ASSERT_TRUE(TestSupport::waitFor([&] { return window.isActiveWindow(); }));
    auto rows = pane->rows();
    ASSERT_EQ(rows.size(), 3u);
    const auto inOrder = [&] {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QWidget *following = after;
            if (i + 1 < rows.size())
                following = &rows[i + 1]->enabledSwitch();
            if (nextStop(&rows[i]->deleteButton()) != following)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(TestSupport::waitFor(inOrder));
    for (QWidget *w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain())
        EXPECT_FALSE(qobject_cast<QAbstractScrollArea *>(w) && (w->focusPolicy() & Qt::TabFocus))
            << w->metaObject()->className();

    // With notes, which Tab reaches too: a note does not name its rule, and may run to 5 000
    // characters, so the focus goes to a control, as it did before notes were stops.
    const auto noted = keyboard.configuration().rules;
    for (auto rule : noted) {
        rule.note = "用于浏览器：回到上一页";
        ASSERT_TRUE(keyboard.save(rule)) << keyboard.error().value_or("");
    }
    struct Case {
        const char *what;
        std::size_t deleted;
        std::function<QWidget *(const std::vector<Tavrin::KeyboardRuleRow *> &)> focused;
    };
    const std::vector<Case> cases{
        {"a middle row", 1, [](const auto &left) { return &left[1]->enabledSwitch(); }},
        {"the last row", 1, [](const auto &left) { return &left[0]->enabledSwitch(); }},
        {"the only row", 0, [&](const auto &) { return &pane->addButton(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto &remove = pane->rows().at(c.deleted)->deleteButton();
        remove.setFocus(Qt::TabFocusReason);
        remove.click();
        EXPECT_EQ(QApplication::focusWidget(), c.focused(pane->rows()));
    }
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
    ASSERT_TRUE(TestSupport::waitFor([&] { return !model->keyboard().reading(); }));
    EXPECT_FALSE(pane.errorLine().isHidden());
    EXPECT_EQ(pane.errorLine().text(), QStringLiteral("请选择或拖入有效的 .app 应用。"));
}

} // namespace
