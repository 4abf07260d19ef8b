/*
 * Drives a pop-up button with key and mouse events and reads the result back from the one shared
 * menu it opens. The fixture shows a button with three items; the tests then check its size, a
 * round of opening and choosing, and the cases in which it stays closed. The menu outlives each
 * test, so the fixture closes it at the end and the next test starts with nothing open.
 */
#include "Ombrisk/Widgets/NativeMenu.h"
#include "Ombrisk/Widgets/NativeMenuRow.h"
#include "Ombrisk/Widgets/NativePopupButton.h"

#include "OmbriskWidgets/MenuHelpers.h"

#include <QFontMetrics>
#include <QMouseEvent>

#include <vector>

#include <gtest/gtest.h>

namespace {

using Ombrisk::NativeMenu;
using Ombrisk::NativePopupButton;
using OmbriskTests::press;
using OmbriskTests::pressInMenu;
using OmbriskTests::shownRows;

struct PopupButton : ::testing::Test {
    PopupButton() {
        // The data values run from 1 to 3 while the indexes run from 0 to 2, so a mix-up of the
        // two shows: data 2 is index 1, "Medium".
        button.addItem("Small", 1);
        button.addItem("Medium", 2);
        button.addItem("Large", 3);
        button.resize(button.sizeHint());
        button.show();
    }
    // This body runs before the members are destroyed, so the menu closes while the button it
    // belongs to still exists.
    ~PopupButton() override { NativeMenu::shared().close(); }
    NativePopupButton button;
};

TEST_F(PopupButton, WidthFollowsTheTitleAndTheHeightIsFixed) {
    const QFontMetrics metrics(Ombrisk::NativeMenuRow::font(button.font()));
    EXPECT_EQ(button.sizeHint(), QSize(110, 30)) << "a short title keeps the minimum";
    EXPECT_EQ(button.grab().toImage().pixelColor(4, 15), button.palette().color(QPalette::Base));
    const QString longTitle(20, QLatin1Char('W'));
    button.addItem(longTitle);
    // The new item comes after the fixture's 0 to 2, so its index is 3.
    button.setCurrentIndex(3);
    EXPECT_EQ(button.currentText(), longTitle);
    EXPECT_EQ(button.sizeHint(), QSize(metrics.horizontalAdvance(longTitle) + 42, 30));
}

// Down on the focused button opens the menu with the current item checked and focused; a choice
// selects it, shows its title and is reported once; Escape closes and clears the expanded mark.
TEST_F(PopupButton, OpensWithTheCurrentItemFocusedAndReflectsTheChoice) {
    std::vector<int> activated, changed;
    QObject::connect(&button, &NativePopupButton::activated, [&](int index) { activated.push_back(index); });
    QObject::connect(&button, &NativePopupButton::currentIndexChanged,
                     [&](int index) { changed.push_back(index); });
    // Both signals are connected by now, yet only currentIndexChanged reports this: activated is
    // kept for the user's choices.
    button.setCurrentData(2);
    press(&button, Qt::Key_Down);
    EXPECT_TRUE(button.isExpanded());
    EXPECT_EQ(shownRows(), "Small [Medium] Large");
    EXPECT_EQ(NativeMenu::shared().popover()->y(), button.mapToGlobal(QPoint(0, button.height())).y())
        << "under the button";
    EXPECT_TRUE(NativeMenu::shared().contentView()->rows()[1]->selected());
    pressInMenu(Qt::Key_Down);
    pressInMenu(Qt::Key_Return);
    EXPECT_EQ(shownRows(), "closed");
    EXPECT_FALSE(button.isExpanded());
    EXPECT_EQ(button.currentText(), "Large");
    EXPECT_EQ(button.currentData(), 3);
    EXPECT_EQ(activated, std::vector<int>{2});
    EXPECT_EQ(changed, (std::vector<int>{1, 2})); // the program's choice, then the user's

    // A press alone must open the menu; no release is sent.
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                     {});
    QCoreApplication::sendEvent(&button, &down);
    EXPECT_EQ(shownRows(), "Small Medium [Large]");
    pressInMenu(Qt::Key_Escape);
    EXPECT_FALSE(button.isExpanded());
    EXPECT_EQ(activated.size(), 1u);
}

TEST_F(PopupButton, DisabledOrEmptyItNeverOpens) {
    button.setEnabled(false);
    button.showPopup();
    EXPECT_FALSE(NativeMenu::shared().isOpen());
    NativePopupButton empty;
    empty.showPopup();
    EXPECT_FALSE(NativeMenu::shared().isOpen());
    EXPECT_EQ(empty.currentIndex(), -1);
    // No item carries 42, so the call reports false and the first item stays current.
    EXPECT_FALSE(button.setCurrentData(42));
    EXPECT_EQ(button.currentIndex(), 0);
}

} // namespace
