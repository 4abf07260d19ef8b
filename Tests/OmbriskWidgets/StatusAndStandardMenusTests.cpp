/*
 * Checks the menus bound to status items and the standard editing and window menus. In the status
 * tests a click on a fake desktop's item makes the owner refresh its titles and then opens the
 * shared popover, whose rows are read back as text. Bindings are kept outside the fixture, so an
 * item must be detached before its menu goes away. The last test installs both standard menus and
 * follows the enabled state of the editing items as focus, selection and undo history change in
 * real Qt widgets.
 */
#include "Ombrisk/Widgets/NativeEditingMenu.h"
#include "Ombrisk/Widgets/NativeMenu.h"
#include "Ombrisk/Widgets/NativeMenuRow.h"
#include "Ombrisk/Widgets/NativeMenuStyle.h"
#include "Ombrisk/Widgets/NativeStatusMenu.h"
#include "Ombrisk/Widgets/NativeWindowMenu.h"

#include "OmbriskWidgets/MenuHelpers.h"
#include "Platform/Fakes/FakeDesktop.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Ombrisk::NativeMenu;
using Ombrisk::NativeStatusMenu;
using OmbriskTests::shownRows;
using Platform::StatusItemButton;

// Binds nothing itself: each test attaches the item in its own way, and the destructor undoes
// whatever is left.
class StatusMenu : public ::testing::Test {
protected:
    StatusMenu() {
        item = desktop.statusBar()->createItem(Platform::StatusBar::squareLength);
        pause = menu.addAction("Pause");
        menu.addAction("Quit");
        // The owner brings titles up to date before every opening.
        QObject::connect(&menu, &QMenu::aboutToShow, [this] { pause->setText(paused ? "Resume" : "Pause"); });
    }
    // A test may have detached the item already, so detach has to accept an item without a
    // binding.
    ~StatusMenu() override {
        NativeStatusMenu::detach(*item);
        NativeMenu::shared().close();
    }
    // Clicks the item made in the constructor, the only one in the bar, and settles the desktop so
    // that the caller can check the menu straight away.
    void click(StatusItemButton button) {
        desktop.statusBar()->items()[0]->click(button);
        desktop.settle();
    }
    // Declared first and so destroyed last, after the item and the menu that were used with it.
    PlatformFakes::FakeDesktop desktop;
    std::shared_ptr<Platform::StatusItem> item;
    QMenu menu;
    // Owned by the menu that created it.
    QAction *pause;
    bool paused = false;
};

// Either button opens the popover under the item, on the release, with titles refreshed first
// and the application brought forward; detaching closes it and forgets the menu.
TEST_F(StatusMenu, EitherButtonOpensTheBoundMenuUnderTheItem) {
    NativeStatusMenu::attach(item, menu, &desktop.workspace());
    EXPECT_TRUE(Ombrisk::NativeMenuStyle::installed());
    EXPECT_EQ(NativeStatusMenu::menu(*item), &menu);
    // The left button runs with paused true and expects "Resume", the right with false and expects
    // "Pause". The action starts as "Pause", so the first round already fails if the titles are
    // not refreshed.
    for (const auto button : {StatusItemButton::left, StatusItemButton::right}) {
        // Closed first, so that each round shows what its own button opened.
        NativeMenu::shared().close();
        paused = !paused;
        click(button);
        EXPECT_EQ(shownRows(), paused ? "Resume Quit" : "Pause Quit");
        const auto frame = item->frame();
        EXPECT_EQ(NativeMenu::shared().popover()->y(), int(frame.y + frame.height));
    }
    EXPECT_EQ(desktop.workspace().currentApplication()->isActive(), true);
    NativeStatusMenu::detach(*item);
    EXPECT_FALSE(NativeMenu::shared().isOpen());
    EXPECT_EQ(NativeStatusMenu::menu(*item), nullptr);
    click(StatusItemButton::left);
    EXPECT_FALSE(NativeMenu::shared().isOpen()) << "a detached item opens nothing";
}

TEST_F(StatusMenu, AttachingAgainShowsTheSecondMenuAndTheAuditOpensIt) {
    QMenu second;
    second.addAction("Second");
    // Without a workspace there is no application to bring forward, but the menu must open all the
    // same.
    NativeStatusMenu::attach(item, menu, nullptr);
    NativeStatusMenu::attach(item, second, nullptr);
    click(StatusItemButton::left);
    EXPECT_EQ(shownRows(), "Second");
    NativeMenu::shared().close();
    QWidget anchor;
    // The call names no item: it presents the menu that is bound at the moment, and answers false
    // once there is none.
    EXPECT_TRUE(NativeStatusMenu::presentForAudit(anchor));
    EXPECT_EQ(shownRows(), "Second");
    // Detached here because the second menu is a local of this test and is gone before the
    // fixture's destructor runs.
    NativeStatusMenu::detach(*item);
    EXPECT_FALSE(NativeStatusMenu::presentForAudit(anchor));
}

// The standard items with their shortcuts, going to the focused text field.
TEST(StandardMenus, EditAndWindowMenusGiveTheStandardItemsAndReachTheFocusedWidgetAndWindows) {
    QMenu mainMenu;
    // The star marks each title that went through the translation, so an untranslated one shows up
    // in the comparisons below.
    const auto translate = [](const QString &title) { return title + "*"; };
    auto *edit = Ombrisk::NativeEditingMenu::install(mainMenu, translate);
    auto *window = Ombrisk::NativeWindowMenu::install(mainMenu, translate);
    ASSERT_EQ(mainMenu.actions().size(), 2);
    EXPECT_EQ(mainMenu.actions()[0]->menu(), edit);
    EXPECT_EQ(mainMenu.actions()[1]->menu(), window);
    std::string shown;
    for (const auto *menu : {edit, window})
        for (const auto *action : menu->actions())
            if (!action->isSeparator())
                shown += action->text().toStdString() + " " +
                         Ombrisk::NativeMenuRow::shortcutGlyphs(action->shortcut()).toStdString() + "; ";
    EXPECT_EQ(edit->title(), "编辑*");
    EXPECT_EQ(window->title(), "窗口*");
    EXPECT_EQ(shown, "撤销* ⌘Z; 重做* ⇧⌘Z; 剪切* ⌘X; 复制* ⌘C; 粘贴* ⌘V; 全选* ⌘A; 关闭窗口* ⌘W; ");

    QWidget top;
    auto *field = new QLineEdit("hello", &top);
    auto *button = new QPushButton("OK", &top);
    top.show();
    // Qt gives keyboard focus only within the active window, and the editing items depend on the
    // focused widget.
    QApplication::setActiveWindow(&top);
    // One digit for each action in menu order. The menu has six actions and no separator, so a
    // digit's place is also the index triggered below, such as 2 for cut and 5 for select all.
    const auto enabledItems = [&] {
        std::string enabled;
        for (const auto *action : edit->actions())
            enabled += action->isEnabled() ? "1" : "0";
        return enabled;
    };
    // Over a button the items offer nothing; over a field, what it can do now, as its context menu
    // offers (撤销 重做 剪切 复制 粘贴 全选), read again as the menu opens.
    const auto opened = [&] {
        // Emitting the signal stands in for opening the menu, which is when the items read the
        // field's state again.
        emit edit->aboutToShow();
        return enabledItems();
    };
    button->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(enabledItems(), "000000");
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    // Read without opening the menu: the change of focus alone has to update the items. Nothing is
    // selected, so cut and copy are off.
    EXPECT_EQ(enabledItems(), "000011");
    edit->actions()[5]->trigger(); // select all
    EXPECT_EQ(field->selectedText(), "hello");
    EXPECT_EQ(opened(), "001111");
    edit->actions()[2]->trigger(); // cut
    EXPECT_EQ(field->text(), "");
    // The cut can be undone and its text pasted, but the field is empty, so there is nothing to
    // select.
    EXPECT_EQ(opened(), "100010");
    edit->actions()[4]->trigger(); // paste
    EXPECT_EQ(field->text(), "hello");
    EXPECT_EQ(opened(), "100011");
    edit->actions()[0]->trigger(); // undo
    EXPECT_EQ(field->text(), "");
    // Only the paste was undone: the earlier cut can still be undone, and the paste can be redone.
    EXPECT_EQ(opened(), "110010");
    edit->actions()[1]->trigger(); // redo
    field->selectAll();
    field->setReadOnly(true);
    // The redo brought "hello" back and it is selected, but a read-only field offers only copy and
    // select all.
    EXPECT_EQ(opened(), "000101");
    edit->actions()[2]->trigger(); // cut, which a read-only field cannot
    EXPECT_EQ(field->text(), "hello");
    top.setWindowTitle("Notes");
    emit window->aboutToShow();
    emit window->aboutToShow(); // listed afresh, not twice
    std::string listed;
    for (const auto *action : window->actions())
        if (action->isVisible())
            listed += (action->isSeparator() ? "—" : action->text().toStdString()) +
                      (action->isChecked() ? "✓ " : " ");
    // The dash is the separator between the standard item and the window list; the check mark is
    // on the active window.
    EXPECT_EQ(listed, "关闭窗口* — Notes✓ ");
    window->actions()[0]->trigger();
    EXPECT_FALSE(top.isVisible());
}

} // namespace
