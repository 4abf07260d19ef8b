/*
 * Drives the keyboard page's scope column over a real model and a fake desktop, by drops, menu
 * actions, clicks, keys and context menu events. An added bundle is read asynchronously, so a test
 * adds, waits until the model reads nothing more, and only then looks at rows or adds rules.
 * Expectations compare the model's configuration and selection with what the rows show and what a
 * screen reader is told. Answers of the fake alerts and file panel are set before the act that
 * asks for them.
 */
#include "Platform/AccessibilityProperties.h"
#include "Platform/Fakes/FakeDesktop.h"
#include "Support/WaitFor.h"
#include "Tavrin/Keyboard/AppModel.h"
#include "Tavrin/Settings/Keyboard/KeyboardScopeSidebar.h"
#include "Tavrin/Settings/Rules/ApplicationDropTarget.h"
#include "Tavrin/Settings/Rules/ApplicationScopeMenu.h"
#include "Tavrin/Settings/Rules/ScopeRow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoro/QCoroTask>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <gmock/gmock.h>

using Tavrin::AppModel;
using Tavrin::KeyboardScopeSidebar;

namespace {

class ScopeSidebar : public ::testing::Test {
protected:
    // The order of these members matters: the model is built on the desktop and the column on
    // both, so the column is destroyed first and the desktop outlives them.
    PlatformFakes::FakeDesktop desktop;
    std::unique_ptr<AppModel> model = std::make_unique<AppModel>(desktop, Tavrin::LaunchOptions({}));
    KeyboardScopeSidebar sidebar{desktop, *model};
    // What comes back is the bundle's URL as text: the tests hand it to QUrl as it stands and to
    // the model's addApplication.
    std::string alpha = desktop.bundles().addApplication("/Applications/Alpha.app", "com.example.alpha");
    std::string beta = desktop.bundles().addApplication("/Applications/Beta.app", "com.example.beta");

    void TearDown() override { model->stop(); }

    // The bundles added are read off the main thread: their answers are in.
    void settled() {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(TestSupport::waitFor([&] { return !model->reading(); }));
    }

    // Goes through the applications in the model's order and writes one text for a row, such as
    // "Alpha 2 ✓" for two rules and the selection. An application without a row is left out, so a
    // missing row shows as a missing entry. The order checked is the configuration's, not the
    // rows' place on screen.
    std::vector<std::string> names() {
        std::vector<std::string> shown;
        for (const auto &app : model->configuration().apps)
            if (auto *row = sidebar.row(app.id))
                shown.push_back(row->accessibleName().toStdString() + " " + std::to_string(row->count()) +
                                (row->selected() ? " ✓" : ""));
        return shown;
    }
    void drop(const QList<QUrl> &urls) {
        // Both events only point to this data, so it has to live until the drop is sent; sendEvent
        // returns after delivery.
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter({5, 5}, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&sidebar, &enter);
        EXPECT_TRUE(sidebar.dropTarget().targeted());
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&sidebar, &dropped);
        EXPECT_FALSE(sidebar.dropTarget().targeted());
    }
    // Goes the way of the editor: newRule opens a draft, a copy of it is filled in and save stores
    // it. Without a bundle ID the rule counts for the global row.
    void addRule(std::optional<std::string> bundleID, bool enabled, std::uint16_t key) {
        model->newRule();
        auto rule = *model->editing();
        rule.bundleID = std::move(bundleID);
        rule.enabled = enabled;
        rule.source = LunketCore::Shortcut(key, 0x40000 | 0x80000, "K");
        rule.target = LunketCore::Shortcut(123, 0, "←");
        ASSERT_TRUE(model->save(rule));
    }
};

TEST_F(ScopeSidebar, DropsAndTheMenusAddScopesOnceInOrderAndSelectTheLast) {
    // The model may start with global rules of its own, so the count is compared with this one and
    // not with a fixed number.
    const int globals = sidebar.globalRow().count();
    EXPECT_TRUE(sidebar.globalRow().selected());
    EXPECT_EQ(sidebar.globalRow().accessibleName(), QStringLiteral("所有应用"));
    // The text file between the two bundles adds nothing, and Beta, the last application dropped,
    // ends up selected.
    drop({QUrl(QString::fromStdString(alpha)), QUrl::fromLocalFile(QStringLiteral("/Users/me/notes.txt")),
          QUrl(QString::fromStdString(beta))});
    settled();
    EXPECT_THAT(names(), testing::ElementsAre("Alpha 0", "Beta 0 ✓"));
    // Alpha is listed already: a second drop adds no row and only moves the selection back to it.
    drop({QUrl(QString::fromStdString(alpha))});
    settled();
    EXPECT_THAT(names(), testing::ElementsAre("Alpha 0 ✓", "Beta 0"));
    // Finder from the menu, by the workspace's location of it.
    desktop.bundles().addApplication("/System/Library/CoreServices/Finder.app", "com.apple.finder");
    auto *menu = sidebar.findChild<Tavrin::ApplicationScopeMenu *>();
    menu->menu()->actions().front()->trigger();
    settled();
    EXPECT_THAT(names(), testing::ElementsAre("Alpha 0", "Beta 0", "访达 0 ✓"));
    // The panel: several at once.
    desktop.filePanels().answerOpen(std::vector<std::string>{"/Applications/Beta.app"});
    // The panel's answer is Beta, listed already, so the three rows keep their order and just the
    // selection moves.
    menu->menu()->actions().back()->trigger();
    settled();
    EXPECT_THAT(names(), testing::ElementsAre("Alpha 0", "Beta 0 ✓", "访达 0"));
    EXPECT_TRUE(desktop.filePanels().requests().back().options.multiple);
    EXPECT_FALSE(sidebar.globalRow().selected());
    EXPECT_EQ(sidebar.globalRow().count(), globals);
}

// While a dropped bundle is read (on a share it may take seconds) the column says which; the line
// goes when the scope is in.
TEST_F(ScopeSidebar, TheColumnSaysWhichBundleAnAddWaitsFor) {
    // Asks isHidden and not isVisible: the column is never shown in this test, and a child of an
    // unshown widget is not visible even when nothing hid it.
    const auto line = [&]() -> QLabel * {
        for (auto *label : sidebar.findChildren<QLabel *>())
            if (label->text().startsWith(QStringLiteral("正在读取")) && !label->isHidden())
                return label;
        return nullptr;
    };
    // Held before the drop, so the read cannot finish before the waiting line is looked at.
    desktop.bundles().hold("/Applications/Alpha.app");
    drop({QUrl(QString::fromStdString(alpha))});
    ASSERT_TRUE(line());
    EXPECT_EQ(line()->text(), QStringLiteral("正在读取“Alpha”…"));
    EXPECT_THAT(names(), testing::ElementsAre());
    desktop.bundles().release("/Applications/Alpha.app");
    settled();
    EXPECT_EQ(line(), nullptr);
    EXPECT_THAT(names(), testing::ElementsAre("Alpha 0 ✓"));
}

TEST_F(ScopeSidebar, CountsEveryRuleOfAScopeAndAClickClearsTheSearch) {
    model->addApplication(alpha);
    settled();
    const int globals = sidebar.globalRow().count();
    addRule("com.example.alpha", false, 40);
    addRule("com.example.alpha", true, 41);
    addRule(std::nullopt, true, 42);
    // The two are one rule switched off and one switched on: a disabled rule counts too.
    EXPECT_THAT(names(), testing::ElementsAre("Alpha 2 ✓"));
    EXPECT_EQ(sidebar.globalRow().count(), globals + 1);
    model->setSearch("x");
    sidebar.globalRow().click();
    EXPECT_EQ(model->selectedScope(), "*");
    EXPECT_EQ(model->search(), "");
    model->setSearch("y");
    sidebar.row("com.example.alpha")->click();
    EXPECT_EQ(model->selectedScope(), "com.example.alpha");
    EXPECT_EQ(model->search(), "");
}

TEST_F(ScopeSidebar, RemovalAsksFirstAndTakesTheScopesRulesOnly) {
    model->addApplication(alpha);
    settled();
    model->addApplication(beta);
    settled();
    addRule("com.example.alpha", true, 40);
    const int globals = sidebar.globalRow().count();
    // A copy, as the removal below takes this entry out of the list it comes from.
    const auto alphaScope = model->configuration().apps.front();
    // Answer 0 leaves the scope and its rule in place; answer 1, further down, removes them.
    desktop.alerts().answer(0);
    QCoro::waitFor(sidebar.confirmRemoval(alphaScope));
    EXPECT_THAT(names(), testing::ElementsAre("Alpha 1", "Beta 0 ✓"));
    const auto asked = desktop.alerts().requests().back();
    EXPECT_EQ(asked.message, "移除此应用？");
    EXPECT_EQ(asked.informativeText, "将删除 Alpha 的专属快捷键，全局规则不受影响。");
    desktop.alerts().answer(1);
    QCoro::waitFor(sidebar.confirmRemoval(alphaScope));
    EXPECT_THAT(names(), testing::ElementsAre("Beta 0"));
    EXPECT_EQ(sidebar.row("com.example.alpha"), nullptr);
    // Beta was selected before Alpha was removed; afterwards the selection is on the global row.
    EXPECT_TRUE(sidebar.globalRow().selected());
    EXPECT_EQ(sidebar.globalRow().count(), globals);
    EXPECT_EQ(model->configuration().rules.end(),
              std::find_if(model->configuration().rules.begin(), model->configuration().rules.end(),
                           [](const auto &rule) { return rule.bundleID == "com.example.alpha"; }));
}

// The column by the keyboard and a screen reader as by the pointer: Tab reaches every row, the
// arrows move between them, Return or Space chooses one, which then reads as the selected row; each
// row reads its count with its meaning; Shift-F10, the Menu key or a screen reader's request (a
// context menu event of the keyboard) opens the removal menu under the row, titled by it, its item
// highlighted.
TEST_F(ScopeSidebar, RowsAreReachedChosenAndOpenedByTheKeyboard) {
    model->addApplication(alpha);
    settled();
    model->addApplication(beta);
    settled();
    addRule("com.example.alpha", true, 40);
    sidebar.show();
    // These references are used to the end of the test, so the rows must survive changes of
    // selection and search.
    Tavrin::ScopeRow &all = sidebar.globalRow(), &first = *sidebar.row("com.example.alpha"),
                     &second = *sidebar.row("com.example.beta");
    // One digit a row, in the order all, Alpha, Beta: "010" is Alpha selected. It reads the
    // property given to assistive tools, not the row's own selected().
    const auto selected = [&] {
        std::string rows;
        for (auto *row : {&all, &first, &second})
            rows += row->property(Platform::AccessibilityProperties::selected).toBool() ? "1" : "0";
        return rows;
    };
    const auto press = [](QWidget &row, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&row, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(&row, &up);
    };
    for (auto *row : {&all, &first, &second})
        EXPECT_EQ(row->focusPolicy(), Qt::TabFocus) << row->accessibleName().toStdString();
    EXPECT_EQ(first.accessibleDescription(), QStringLiteral("1 条规则"));
    EXPECT_EQ(second.accessibleDescription(), QStringLiteral("0 条规则"));
    EXPECT_EQ(selected(), "001");

    struct Move {
        Tavrin::ScopeRow *from;
        int key;
        Tavrin::ScopeRow *to;
    };
    // The ends hold: Down on the last row and Up on the first leave the focus where it is.
    for (const Move move : {Move{&all, Qt::Key_Down, &first}, Move{&first, Qt::Key_Down, &second},
                            Move{&second, Qt::Key_Down, &second}, Move{&second, Qt::Key_Up, &first},
                            Move{&first, Qt::Key_Up, &all}, Move{&all, Qt::Key_Up, &all}}) {
        move.from->setFocus();
        press(*move.from, move.key);
        // The column's own focusWidget is the child last given focus, so the check does not need
        // the window to be active.
        EXPECT_EQ(sidebar.focusWidget(), move.to) << move.from->accessibleName().toStdString();
    }
    EXPECT_EQ(selected(), "001") << "moving chooses nothing";
    model->setSearch("x");
    press(first, Qt::Key_Return);
    EXPECT_EQ(model->selectedScope(), "com.example.alpha");
    EXPECT_EQ(model->search(), "");
    EXPECT_EQ(selected(), "010");
    press(all, Qt::Key_Space);
    EXPECT_EQ(selected(), "100");

    const auto openMenu = [&] {
        for (auto *menu : sidebar.findChildren<QMenu *>())
            if (menu->isVisible())
                return menu;
        // The cast gives both returns of the lambda one type, without which its return type could
        // not be deduced.
        return static_cast<QMenu *>(nullptr);
    };
    const QPoint under = first.mapToGlobal(QPoint(0, first.height()));
    const std::vector<std::pair<const char *, std::function<void()>>> asks = {
        {"Shift-F10", [&] { press(first, Qt::Key_F10, Qt::ShiftModifier); }},
        {"Menu key", [&] { press(first, Qt::Key_Menu); }},
        {"a screen reader",
         [&] {
             // The event carries the point (5, 5), yet a keyboard request must open the menu under
             // the row like the two key presses.
             QContextMenuEvent ask(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                   first.mapToGlobal(QPoint(5, 5)));
             QApplication::sendEvent(&first, &ask);
         }},
    };
    for (const auto &[way, ask] : asks) {
        SCOPED_TRACE(way);
        ask();
        QMenu *menu = openMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->pos(), under);
        EXPECT_EQ(menu->title(), QStringLiteral("Alpha")) << "titled by its row, as a screen reader names it";
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("移除应用及其快捷键…"));
        EXPECT_EQ(menu->activeAction(), menu->actions().front());
        // Closed before the next way is tried, or openMenu could find this menu again.
        menu->close();
    }
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(7, 3), first.mapToGlobal(QPoint(7, 3)));
    QApplication::sendEvent(&first, &click);
    ASSERT_NE(openMenu(), nullptr);
    EXPECT_EQ(openMenu()->pos(), first.mapToGlobal(QPoint(7, 3))) << "a click's menu opens at the pointer";
    const auto asked = desktop.alerts().requests().size();
    desktop.alerts().answer(0);
    openMenu()->actions().front()->trigger();
    // The request is counted right after the trigger, with no wait: the question is put at once.
    EXPECT_EQ(desktop.alerts().requests().size(), asked + 1) << "the removal asks first";
    // Triggering an action from code does not close its menu as a click would; one left open would
    // fail the last check, which expects none.
    if (QMenu *left = openMenu())
        left->close();

    QContextMenuEvent onAll(QContextMenuEvent::Keyboard, QPoint(5, 5), all.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&all, &onAll);
    EXPECT_EQ(openMenu(), nullptr) << "all applications cannot be removed";
}

} // namespace
