// The kit's drawn controls as the desktop's Accessibility reads them: through the bridge's element
// tree of this process, as a screen reader or a check would.
#include "Ombrisk/Widgets/AppearanceModel.h"
#include "Ombrisk/Widgets/NativeAppearanceChoice.h"
#include "Ombrisk/Widgets/NativeAppearancePicker.h"
#include "Ombrisk/Widgets/NativeMenu.h"
#include "Ombrisk/Widgets/NativeMenuRow.h"
#include "Ombrisk/Widgets/NativePopupButton.h"
#include "Platform/Fakes/FakePreferences.h"
#include "Platform/SimDesktop/Qt/AccessibilityAdapter.h"
#include "Support/WaitFor.h"

#include "OmbriskWidgets/MenuHelpers.h"
#include "SimDesktopQt/OwnTree.h"

#include <QAction>
#include <QMenu>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Ombrisk::NativeAccentPalette;
using Ombrisk::NativeMenu;
using Platform::AXError;
using Platform::Simulated::AccessibilityAdapter;

struct KitAccessibility : ::testing::Test {
    ~KitAccessibility() override { NativeMenu::shared().close(); }
};

// Whether the element reads AXSelected true, false, or answers none.
std::string selectedOf(const Platform::AXElementRef &e) {
    Platform::AXValue v;
    if (e->copyAttribute("AXSelected", v) != AXError::success)
        return "<none>";
    const bool *on = std::get_if<bool>(&v);
    return on ? (*on ? "yes" : "no") : "<not a Boolean>";
}

// Every row reads as a menu item titled by its item, its value the check mark it draws: on for a
// checked item or the row the caller marks selected, off otherwise; a check set while the menu is
// open reaches the value too. The row holding the keyboard's highlight reads selected, and the
// selection follows the arrows. The rows are the children of a menu.
TEST_F(KitAccessibility, MenuRowsAreMenuItemsWhoseValueIsTheirCheckMark) {
    QWidget anchor;
    anchor.show();
    QMenu menu;
    struct Row {
        const char *title;
        bool checkable, checked;
        const char *value, *highlighted;
    };
    const std::vector<Row> rows = {{"键盘", true, true, "1", "no"},
                                   {"鼠标", true, false, "0", "no"},
                                   {"打开 Tavrin", false, false, "0", "no"},
                                   {"Selected", false, false, "1", "yes"}};
    QAction *selected = nullptr;
    for (const auto &row : rows) {
        QAction *item = menu.addAction(QString::fromUtf8(row.title));
        item->setCheckable(row.checkable);
        item->setChecked(row.checked);
        selected = item;
    }
    NativeMenu::shared().show(menu, anchor, selected, {});
    const auto &shown = NativeMenu::shared().contentView()->rows();
    ASSERT_EQ(shown.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        AccessibilityAdapter::setIdentifier(shown[i], QStringLiteral("row.%1").arg(i));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].title);
        const auto row = OwnTree::find("row." + std::to_string(i));
        ASSERT_TRUE(row);
        EXPECT_EQ(OwnTree::text(row, "AXRole"), "AXMenuItem");
        EXPECT_EQ(OwnTree::text(row, "AXTitle"), rows[i].title);
        EXPECT_EQ(OwnTree::text(row, "AXValue"), rows[i].value);
        EXPECT_EQ(selectedOf(row), rows[i].highlighted) << "the menu opens highlighting its choice";
    }
    OmbriskTests::pressInMenu(Qt::Key_Up);
    EXPECT_EQ(selectedOf(OwnTree::find("row.2")), "yes");
    EXPECT_EQ(selectedOf(OwnTree::find("row.3")), "no");
    menu.actions()[1]->setChecked(true);
    EXPECT_EQ(OwnTree::text(OwnTree::find("row.1"), "AXValue"), "1");
    EXPECT_EQ(OwnTree::text(OwnTree::find("row.1"), "AXMenuItemMarkChar"), "✓");
    // The rows stand in a menu, its children.
    Platform::AXValue parent;
    ASSERT_EQ(OwnTree::find("row.0")->copyAttribute("AXParent", parent), AXError::success);
    const auto container = std::get<Platform::AXElementRef>(parent);
    EXPECT_EQ(OwnTree::text(container, "AXRole"), "AXMenu");
    EXPECT_EQ(OwnTree::children(container).size(), rows.size());
}

// A pop-up button reads as one, tells its choice as its value (none while nothing is chosen), and
// a press through Accessibility opens its menu as a click does.
TEST_F(KitAccessibility, APopUpButtonIsPressableAndTellsItsChoice) {
    Ombrisk::NativePopupButton button;
    AccessibilityAdapter::setIdentifier(&button, "popup");
    button.show();
    EXPECT_EQ(OwnTree::text(OwnTree::find("popup"), "AXValue"), "<none>");
    button.addItem("所有应用", "*");
    button.addItem("Mail", "com.apple.mail");
    button.setCurrentData("com.apple.mail");
    const auto popup = OwnTree::find("popup");
    ASSERT_TRUE(popup);
    EXPECT_EQ(OwnTree::text(popup, "AXRole"), "AXPopUpButton");
    EXPECT_EQ(OwnTree::text(popup, "AXValue"), "Mail");

    ASSERT_EQ(popup->performAction("AXPress"), AXError::success);
    EXPECT_TRUE(TestSupport::waitFor([&] { return button.isExpanded(); }));
    EXPECT_EQ(OmbriskTests::shownRows(), "所有应用 [Mail]");
    OmbriskTests::pressInMenu(Qt::Key_Up);
    OmbriskTests::pressInMenu(Qt::Key_Return);
    EXPECT_EQ(OwnTree::text(popup, "AXValue"), "所有应用");
}

// A pop-up's open menu reads as the menu of that pop-up (titled by it), its section titles as
// headings between the rows, never enabled nor pressed, and while it is open the application's
// focus is the highlighted row, which the arrows move past the headings.
TEST_F(KitAccessibility, APopUpsMenuIsTitledByItWithHeadingsAndHoldsTheFocus) {
    Ombrisk::NativePopupButton button;
    button.setAccessibleName("执行动作");
    button.menu().addSection("按键与导航");
    button.addItem("后退", "back");
    button.addItem("前进", "forward");
    button.menu().addSection("应用与文件");
    button.addItem("退出当前应用", "quitApp");
    button.setCurrentData("forward");
    button.show();
    button.showPopup();
    AccessibilityAdapter::setIdentifier(NativeMenu::shared().contentView(), "menu");
    const auto menu = OwnTree::find("menu");
    ASSERT_TRUE(menu);
    EXPECT_EQ(OwnTree::text(menu, "AXTitle"), "执行动作");
    std::vector<std::string> read;
    for (const auto &child : OwnTree::children(menu))
        read.push_back(OwnTree::text(child, "AXRole") + " " + OwnTree::text(child, "AXTitle"));
    EXPECT_EQ(read, (std::vector<std::string>{"AXHeading 按键与导航", "AXMenuItem 后退", "AXMenuItem 前进",
                                              "AXHeading 应用与文件", "AXMenuItem 退出当前应用"}));
    const auto heading = OwnTree::children(menu)[3];
    Platform::AXValue enabled;
    ASSERT_EQ(heading->copyAttribute("AXEnabled", enabled), AXError::success);
    EXPECT_EQ(std::get_if<bool>(&enabled) ? *std::get_if<bool>(&enabled) : true, false)
        << "a heading is not enabled";
    EXPECT_EQ(heading->performAction("AXPress"), AXError::actionUnsupported);

    const auto focused = [] {
        Platform::AXValue v;
        if (OwnTree::application()->copyAttribute("AXFocusedUIElement", v) != AXError::success)
            return std::string("<none>");
        const auto e = std::get<Platform::AXElementRef>(v);
        return OwnTree::text(e, "AXRole") + " " + OwnTree::text(e, "AXTitle");
    };
    EXPECT_EQ(focused(), "AXMenuItem 前进");
    OmbriskTests::pressInMenu(Qt::Key_Down);
    EXPECT_EQ(focused(), "AXMenuItem 退出当前应用");
    EXPECT_EQ(button.currentText(), "前进") << "a highlight chooses nothing";
}

// Exactly one palette reads "已选择", the others "未选择", and a new choice moves it.
TEST_F(KitAccessibility, ExactlyOnePaletteChoiceReadsSelected) {
    Ombrisk::AppearanceModel model(
        NativeAccentPalette::terracotta, "appearance.accentPalette",
        std::make_shared<PlatformFakes::FakeUserDefaults>(), [](NativeAccentPalette) { return QIcon(); },
        nullptr);
    Ombrisk::NativeAppearancePicker picker(model, "zh-Hans");
    for (const auto palette : NativeAccentPalette::allCases())
        AccessibilityAdapter::setIdentifier(picker.choice(palette),
                                            QString::fromUtf8(palette.rawValue().data()));
    picker.show();
    const auto selected = [] {
        std::vector<std::string> found;
        for (const auto palette : NativeAccentPalette::allCases()) {
            const std::string value =
                OwnTree::text(OwnTree::find(std::string(palette.rawValue())), "AXValue");
            EXPECT_TRUE(value == "已选择" || value == "未选择") << palette.rawValue() << ": " << value;
            if (value == "已选择")
                found.emplace_back(palette.rawValue());
        }
        return found;
    };
    EXPECT_EQ(selected(), std::vector<std::string>{"terracotta"});
    model.select(NativeAccentPalette::ocean);
    EXPECT_EQ(selected(), std::vector<std::string>{"ocean"});
}

} // namespace
