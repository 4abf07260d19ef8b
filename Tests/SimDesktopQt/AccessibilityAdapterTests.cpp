#include "BridgeSession.h"
#include "SimDesktopQt/OwnTree.h"

#include "Platform/AccessibilityProperties.h"
#include "Platform/SimDesktop/ClientAccessibility.h"
#include "Platform/SimDesktop/DesktopClient.h"
#include "Platform/SimDesktop/Qt/AccessibilityAdapter.h"
#include "Support/ToolRun.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <thread>

using Platform::AXElementRef;
using Platform::AXError;
using Platform::AXValue;
using Platform::Simulated::AccessibilityAdapter;

namespace {

using OwnTree::application;
using OwnTree::children;
using OwnTree::find;
using OwnTree::text;

// The checks' search: depth first, children in order, nothing below `limit`; the depth it was
// found at, if found.
std::optional<int> depthOf(const AXElementRef &e, const std::string &identifier, int limit, int depth = 0) {
    if (depth > limit)
        return std::nullopt;
    if (text(e, "AXIdentifier") == identifier)
        return depth;
    for (const auto &child : children(e))
        if (auto found = depthOf(child, identifier, limit, depth + 1))
            return found;
    return std::nullopt;
}

QWidget *box(QWidget *parent) {
    auto *w = new QWidget(parent);
    new QVBoxLayout(w);
    if (parent && parent->layout())
        parent->layout()->addWidget(w);
    return w;
}

QWidget *scrolled(QWidget *parent) {
    auto *area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    parent->layout()->addWidget(area);
    auto *content = new QWidget;
    new QVBoxLayout(content);
    area->setWidget(content);
    return content;
}

// The settings window as the program builds it — sidebar and stacked pages, a scrolled page of
// sections and rows — with the rule editor sheet on it, and the practice window with its
// confirmation button. Every wrapper is a level of its own.
struct SettingsUi {
    QMainWindow main;
    QPushButton *ruleSave = nullptr;
    QPushButton *decoy = nullptr;
    QDialog *sheet = nullptr;
    QWidget practice;
    QPushButton *use = nullptr;
    int clicks = 0;

    SettingsUi() {
        main.setWindowTitle("塔芬");
        auto *central = box(nullptr);
        main.setCentralWidget(central);
        auto *split = new QSplitter(central);
        central->layout()->addWidget(split);
        split->addWidget(new QLabel("键盘"));
        auto *pages = new QStackedWidget(split);
        split->addWidget(pages);
        auto *hidden = box(nullptr);
        pages->addWidget(hidden);
        // A page that is not shown holds a control with the same identifier: it is no part of the tree.
        decoy = new QPushButton("旧按钮", hidden);
        AccessibilityAdapter::setIdentifier(decoy, "keyboard-rule-save");
        auto *page = box(nullptr);
        pages->addWidget(page);
        pages->setCurrentWidget(page);
        QWidget *row = box(box(scrolled(box(page))));
        row->layout()->addWidget(new QLineEdit(row));

        sheet = new QDialog(&main, Qt::Sheet);
        new QVBoxLayout(sheet);
        QWidget *footer = box(box(scrolled(sheet)));
        ruleSave = new QPushButton("保存规则", footer);
        footer->layout()->addWidget(ruleSave);
        AccessibilityAdapter::setIdentifier(ruleSave, "keyboard-rule-save");
        QObject::connect(ruleSave, &QPushButton::clicked, [this] { ++clicks; });

        new QVBoxLayout(&practice);
        QWidget *buttons = box(box(box(&practice)));
        use = new QPushButton("使用此手势", buttons);
        buttons->layout()->addWidget(use);
        AccessibilityAdapter::setIdentifier(use, "mouse-gesture-use");
        QObject::connect(use, &QPushButton::clicked, [this] { ++clicks; });

        main.resize(1140, 820);
        main.show();
        sheet->open();
        practice.show();
        QCoreApplication::processEvents();
    }
};

// Levels from the application element: its window is 1, a sheet one more, then one per widget.
int expectedDepth(QWidget *w) {
    int depth = 0;
    for (; !w->isWindow(); w = w->parentWidget())
        ++depth;
    return depth + (w->windowType() == Qt::Sheet ? 2 : 1);
}

} // namespace

TEST(AccessibilityAdapter, ChecksFindTheirButtonsWithinTheirDepthLimitsWithMargin) {
    SettingsUi ui;
    constexpr int margin = 4;
    const auto save = depthOf(application(), "keyboard-rule-save", 23);
    ASSERT_TRUE(save);
    EXPECT_EQ(*save, expectedDepth(ui.ruleSave));
    EXPECT_LE(*save, 23 - margin);
    const auto use = depthOf(application(), "mouse-gesture-use", 19);
    ASSERT_TRUE(use);
    EXPECT_EQ(*use, expectedDepth(ui.use));
    EXPECT_LE(*use, 19 - margin);
    // The hidden page's control was never the one found: it is not in the tree at all.
    EXPECT_EQ(text(find("keyboard-rule-save"), "AXTitle"), "保存规则");
}

TEST(AccessibilityAdapter, WindowsListTheirWidgetsInStackingOrderAndTheSheetLast) {
    SettingsUi ui;
    QWidget window;
    auto *a = new QLabel("a", &window);
    auto *b = new QLabel("b", &window);
    auto *c = new QLabel("c", &window);
    auto *gone = new QLabel("hidden", &window);
    gone->hide();
    // A drawing laid over another control (a focus ring) is no element of its own.
    (new QWidget(&window))->setProperty(Platform::AccessibilityProperties::ignored, true);
    auto *sheet = new QDialog(&window, Qt::Sheet);
    window.show();
    sheet->show();
    a->raise(); // to the top of the stack: listed last
    AccessibilityAdapter::setIdentifier(&window, "w");

    std::vector<std::string> seen;
    for (const auto &e : children(find("w")))
        seen.push_back(text(e, "AXRole") + ":" + text(e, "AXTitle"));
    (void)b, (void)c;
    EXPECT_EQ(seen, (std::vector<std::string>{"AXStaticText:b", "AXStaticText:c", "AXStaticText:a",
                                              "AXSheet:<none>"}));
    // Sheets are below their window, never among the application's windows.
    for (const auto &e : children(application()))
        EXPECT_NE(text(e, "AXRole"), "AXSheet");
}

TEST(AccessibilityAdapter, AttributesComeFromRolesNamesAndTheBridgeProperties) {
    QWidget window;
    window.setWindowTitle("编辑");
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton("&Save", &window);
    auto *field = new QLineEdit("abc", &window);
    auto *recorder = new QPushButton("⌃H", &window);
    recorder->setAccessibleName("录制快捷键");
    AccessibilityAdapter::setValue(recorder, "⌃H");
    auto *area = new QScrollArea(&window);
    auto *group = new QWidget(&window);
    for (QWidget *w : {static_cast<QWidget *>(button), static_cast<QWidget *>(field),
                       static_cast<QWidget *>(recorder), static_cast<QWidget *>(area), group})
        layout->addWidget(w);
    button->setEnabled(false);
    AccessibilityAdapter::setIdentifier(&window, "attrs");
    window.show();

    const auto items = children(find("attrs"));
    ASSERT_EQ(items.size(), 5u);
    struct Row {
        std::string role, title, value;
    };
    const std::vector<Row> expected = {{"AXButton", "Save", "<none>"},
                                       {"AXTextField", "<none>", "abc"},
                                       {"AXButton", "录制快捷键", "⌃H"},
                                       {"AXScrollArea", "<none>", "<none>"},
                                       {"AXGroup", "<none>", "<none>"}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text(items[i], "AXRole"), expected[i].role);
        EXPECT_EQ(text(items[i], "AXTitle"), expected[i].title);
        EXPECT_EQ(text(items[i], "AXDescription"), expected[i].title);
        EXPECT_EQ(text(items[i], "AXValue"), expected[i].value);
    }
    AXValue enabled;
    ASSERT_EQ(items[0]->copyAttribute("AXEnabled", enabled), AXError::success);
    EXPECT_EQ(std::get<bool>(enabled), false);
    EXPECT_EQ(text(find("attrs"), "AXRole"), "AXWindow");
    EXPECT_EQ(text(find("attrs"), "AXTitle"), "编辑");
    AXValue ignored;
    EXPECT_EQ(items[4]->copyAttribute("AXNoSuchThing", ignored), AXError::attributeUnsupported);
    EXPECT_TRUE(items[0]->isEqual(*children(find("attrs"))[0]));
    EXPECT_FALSE(items[0]->isEqual(*items[2]));
}

// A drawn control names the role it stands for and a slider its shown value, a number rather than
// its text; a pop-up list opens on a press, as a pop-up button does.
TEST(AccessibilityAdapter, SetRolesNumericValuesAndPopUpListsThatOpenOnPress) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *row = new QPushButton("键盘", &window);
    AccessibilityAdapter::setRole(row, "AXMenuItem");
    AccessibilityAdapter::setValue(row, 1);
    auto *slider = new QSlider(Qt::Horizontal, &window);
    slider->setRange(0, 1000);
    slider->setValue(143);
    AccessibilityAdapter::setValue(slider, 28.0);
    auto *list = new QComboBox(&window);
    list->addItems({"所有应用", "Mail"});
    list->setCurrentIndex(1);
    int i = 0;
    for (QWidget *w :
         {static_cast<QWidget *>(row), static_cast<QWidget *>(slider), static_cast<QWidget *>(list)}) {
        layout->addWidget(w);
        AccessibilityAdapter::setIdentifier(w, QStringLiteral("set.%1").arg(i++));
    }
    window.show();

    EXPECT_EQ(text(find("set.0"), "AXRole"), "AXMenuItem");
    EXPECT_EQ(text(find("set.0"), "AXValue"), "1");
    EXPECT_EQ(text(find("set.1"), "AXRole"), "AXSlider");
    EXPECT_EQ(text(find("set.1"), "AXValue"), "28") << "the shown value, not the position";
    AXValue shown;
    ASSERT_EQ(find("set.1")->copyAttribute("AXValue", shown), AXError::success);
    EXPECT_TRUE(std::holds_alternative<double>(shown)) << "a number, not text";
    EXPECT_EQ(text(find("set.2"), "AXRole"), "AXPopUpButton");
    EXPECT_EQ(text(find("set.2"), "AXValue"), "Mail");
    AccessibilityAdapter::setRole(row, "");
    EXPECT_EQ(text(find("set.0"), "AXRole"), "AXButton");

    list->setEnabled(false);
    EXPECT_EQ(find("set.2")->performAction("AXPress"), AXError::cannotComplete);
    list->setEnabled(true);
    EXPECT_EQ(find("set.2")->performAction("AXPress"), AXError::success);
    EXPECT_TRUE(TestSupport::waitFor([&] { return list->view()->isVisible(); }));
    list->hidePopup();
}

// An open pop-up list reads as a menu of its rows, as the platform's pop-up menus do: a row is an
// item titled by its text, marked when it is the choice and selected while the keyboard highlights
// it; a row without flags is a section heading nobody can choose; a press chooses the row as a click
// does and closes the list.
TEST(AccessibilityAdapter, AnOpenPopUpListIsAMenuOfItemsAndHeadings) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *list = new QComboBox(&window);
    layout->addWidget(list);
    auto *model = new QStandardItemModel(list);
    auto *heading = new QStandardItem("窗口");
    heading->setFlags(Qt::NoItemFlags);
    model->appendRow(heading);
    for (const char *title : {"窗口左半屏", "窗口右半屏", "最大化"})
        model->appendRow(new QStandardItem(title));
    model->item(3)->setEnabled(false);
    list->setModel(model);
    list->insertSeparator(4);
    list->setCurrentIndex(1);
    list->setAccessibleName("执行动作");
    AccessibilityAdapter::setIdentifier(list, "picker");
    std::vector<int> chosen;
    QObject::connect(list, &QComboBox::activated, [&](int index) { chosen.push_back(index); });
    window.show();

    const auto picker = find("picker");
    EXPECT_EQ(text(picker, "AXTitle"), "执行动作") << "its name, not its choice";
    EXPECT_EQ(text(picker, "AXValue"), "窗口左半屏");
    ASSERT_EQ(picker->performAction("AXPress"), AXError::success);
    ASSERT_TRUE(TestSupport::waitFor([&] { return list->view()->isVisible(); }));
    AXElementRef menu;
    for (const auto &w : children(application()))
        if (text(w, "AXRole") == "AXMenu")
            menu = w;
    ASSERT_TRUE(menu) << "the open list's window is the menu of its rows";
    EXPECT_EQ(text(menu, "AXTitle"), "执行动作");
    const auto rows = children(menu);
    struct Row {
        std::string role, title, value, mark;
        bool selected, enabled;
    };
    const std::vector<Row> expected = {{"AXHeading", "窗口", "<none>", "<none>", false, false},
                                       {"AXMenuItem", "窗口左半屏", "1", "✓", true, true},
                                       {"AXMenuItem", "窗口右半屏", "0", "<none>", false, true},
                                       {"AXMenuItem", "最大化", "0", "<none>", false, false}};
    ASSERT_EQ(rows.size(), expected.size()) << "the separator is no row";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(text(rows[i], "AXRole"), expected[i].role);
        EXPECT_EQ(text(rows[i], "AXTitle"), expected[i].title);
        EXPECT_EQ(text(rows[i], "AXValue"), expected[i].value);
        EXPECT_EQ(text(rows[i], "AXMenuItemMarkChar"), expected[i].mark);
        AXValue selected, enabled, size;
        ASSERT_EQ(rows[i]->copyAttribute("AXSelected", selected), AXError::success);
        EXPECT_EQ(std::get<bool>(selected), expected[i].selected);
        ASSERT_EQ(rows[i]->copyAttribute("AXEnabled", enabled), AXError::success);
        EXPECT_EQ(std::get<bool>(enabled), expected[i].enabled);
        ASSERT_EQ(rows[i]->copyAttribute("AXSize", size), AXError::success);
        EXPECT_GT(std::get<Platform::Size>(size).height, 0);
        AXValue parent;
        ASSERT_EQ(rows[i]->copyAttribute("AXParent", parent), AXError::success);
        EXPECT_TRUE(std::get<AXElementRef>(parent)->isEqual(*menu));
    }
    // The keyboard's highlight moves the selection, not the choice.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(list->view(), &down);
    AXValue selected;
    ASSERT_EQ(rows[2]->copyAttribute("AXSelected", selected), AXError::success);
    EXPECT_TRUE(std::get<bool>(selected));
    EXPECT_EQ(text(rows[1], "AXValue"), "1");

    EXPECT_EQ(rows[0]->performAction("AXPress"), AXError::actionUnsupported) << "a heading is no choice";
    EXPECT_EQ(rows[3]->performAction("AXPress"), AXError::cannotComplete);
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(list->view()->isVisible());
    ASSERT_EQ(rows[2]->performAction("AXPress"), AXError::success);
    EXPECT_TRUE(TestSupport::waitFor([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, std::vector<int>{2});
    EXPECT_EQ(list->currentIndex(), 2);
    EXPECT_FALSE(list->view()->isVisible());
    EXPECT_EQ(text(picker, "AXValue"), "窗口右半屏");
}

// What the program's drawn controls declare: a switch is a check box of the switch subrole, a
// segment a radio button selected while checked, a sidebar row selected as it says, and a label
// written in markup reads as the text it shows, never its tags.
TEST(AccessibilityAdapter, SubrolesSelectionDescriptionsAndPlainTextOfMarkup) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *toggle = new QPushButton(&window);
    toggle->setCheckable(true);
    toggle->setAccessibleName("总开关");
    AccessibilityAdapter::setRole(toggle, "AXCheckBox");
    toggle->setProperty(Platform::AccessibilityProperties::subrole, "AXSwitch");
    auto *segment = new QPushButton("连按两次", &window);
    segment->setCheckable(true);
    AccessibilityAdapter::setRole(segment, "AXRadioButton");
    auto *row = new QPushButton(&window);
    row->setAccessibleName("鼠标");
    row->setAccessibleDescription("Mouse");
    row->setProperty(Platform::AccessibilityProperties::selected, true);
    auto *note =
        new QLabel(R"(<div style="line-height: 140%;">处理普通鼠标的&nbsp;滚轮 &lt;b&gt;</div>)", &window);
    auto *plain = new QLabel("a < b", &window);
    plain->setTextFormat(Qt::PlainText);
    int i = 0;
    for (QWidget *w : std::initializer_list<QWidget *>{toggle, segment, row, note, plain}) {
        layout->addWidget(w);
        AccessibilityAdapter::setIdentifier(w, QStringLiteral("kind.%1").arg(i++));
    }
    window.show();
    const auto selected = [](const std::string &identifier) {
        AXValue v;
        const AXError error = find(identifier)->copyAttribute("AXSelected", v);
        return error == AXError::success ? std::string(std::get<bool>(v) ? "yes" : "no") : "<none>";
    };

    EXPECT_EQ(text(find("kind.0"), "AXRole"), "AXCheckBox");
    EXPECT_EQ(text(find("kind.0"), "AXSubrole"), "AXSwitch");
    EXPECT_EQ(text(find("kind.0"), "AXTitle"), "总开关");
    EXPECT_EQ(text(find("kind.0"), "AXValue"), "0");
    ASSERT_EQ(find("kind.0")->performAction("AXPress"), AXError::success);
    EXPECT_TRUE(TestSupport::waitFor([&] { return toggle->isChecked(); }));
    EXPECT_EQ(text(find("kind.0"), "AXValue"), "1");
    EXPECT_EQ(selected("kind.0"), "<none>");

    EXPECT_EQ(text(find("kind.1"), "AXSubrole"), "<none>");
    EXPECT_EQ(selected("kind.1"), "no");
    segment->setChecked(true);
    EXPECT_EQ(selected("kind.1"), "yes");
    EXPECT_EQ(text(find("kind.1"), "AXValue"), "1");

    EXPECT_EQ(text(find("kind.2"), "AXTitle"), "鼠标");
    EXPECT_EQ(text(find("kind.2"), "AXDescription"), "Mouse");
    EXPECT_EQ(selected("kind.2"), "yes");

    for (const char *attribute : {"AXTitle", "AXDescription", "AXValue"}) {
        SCOPED_TRACE(attribute);
        EXPECT_EQ(text(find("kind.3"), attribute), "处理普通鼠标的 滚轮 <b>");
        EXPECT_EQ(text(find("kind.4"), attribute), "a < b") << "plain text stays as it is";
    }
}

// A slider takes a value written through Accessibility within the ends it declares, at its nearest
// position, and moves one step on AXIncrement and AXDecrement; anything else is refused with the
// platform's errors.
TEST(AccessibilityAdapter, ASliderTakesAValueWithinItsRangeAndStepsOnIncrementAndDecrement) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *slider = new QSlider(Qt::Horizontal, &window);
    slider->setRange(0, 280);
    slider->setSingleStep(10);
    slider->setProperty(Platform::AccessibilityProperties::minValue, 0.2);
    slider->setProperty(Platform::AccessibilityProperties::maxValue, 3.0);
    auto *button = new QPushButton("保存", &window);
    layout->addWidget(slider);
    layout->addWidget(button);
    AccessibilityAdapter::setIdentifier(slider, "slider");
    AccessibilityAdapter::setIdentifier(button, "button");
    std::vector<int> moves;
    QObject::connect(slider, &QSlider::valueChanged, [&](int position) { moves.push_back(position); });
    window.show();
    const auto e = find("slider");

    EXPECT_EQ(text(e, "AXMinValue"), "0.2");
    EXPECT_EQ(text(e, "AXMaxValue"), "3");
    EXPECT_EQ(e->setAttribute("AXValue", 2.5), AXError::success);
    EXPECT_EQ(slider->value(), 230);
    EXPECT_EQ(e->performAction("AXIncrement"), AXError::success);
    EXPECT_EQ(e->performAction("AXDecrement"), AXError::success);
    EXPECT_EQ(e->performAction("AXDecrement"), AXError::success);
    EXPECT_EQ(moves, (std::vector<int>{230, 240, 230, 220}));
    for (const AXValue &wrong : {AXValue(3.5), AXValue(0.1), AXValue(std::string("1.0")), AXValue(true)})
        EXPECT_EQ(e->setAttribute("AXValue", wrong), AXError::illegalArgument);
    EXPECT_EQ(e->setAttribute("AXTitle", std::string("速度")), AXError::attributeUnsupported);
    slider->setEnabled(false);
    EXPECT_EQ(e->setAttribute("AXValue", 1.0), AXError::cannotComplete);
    EXPECT_EQ(e->performAction("AXIncrement"), AXError::cannotComplete);
    EXPECT_EQ(moves.size(), 4u);
    EXPECT_EQ(find("button")->setAttribute("AXValue", 1.0), AXError::attributeUnsupported);
    EXPECT_EQ(find("button")->performAction("AXIncrement"), AXError::actionUnsupported);
}

TEST(AccessibilityAdapter, PressClicksOnlyAVisibleEnabledButtonOnce) {
    SettingsUi ui;
    const auto use = find("mouse-gesture-use");
    ASSERT_TRUE(use);
    ui.use->setEnabled(false);
    EXPECT_EQ(use->performAction("AXPress"), AXError::cannotComplete);
    EXPECT_EQ(ui.clicks, 0);
    ui.use->setEnabled(true);
    EXPECT_EQ(use->performAction("AXPress"), AXError::success);
    EXPECT_EQ(ui.clicks, 0) << "answered before the click";
    EXPECT_TRUE(TestSupport::waitFor([&] { return ui.clicks == 1; }));

    AccessibilityAdapter::setIdentifier(&ui.main, "main");
    EXPECT_EQ(find("main")->performAction("AXPress"), AXError::actionUnsupported);
    ui.use->hide();
    EXPECT_EQ(use->performAction("AXPress"), AXError::cannotComplete);
    delete ui.use;
    EXPECT_EQ(use->performAction("AXPress"), AXError::invalidUIElement);
    EXPECT_EQ(text(use, "AXRole"), "<none>");
    EXPECT_EQ(ui.clicks, 1);
}

// The save button closes its sheet, which deletes itself: the press succeeds, the handle stays
// usable, and reports the element gone once the deferred deletion ran.
TEST(AccessibilityAdapter, APressThatClosesItsSheetLeavesTheHandleValid) {
    SettingsUi ui;
    ui.sheet->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(ui.ruleSave, &QPushButton::clicked, ui.sheet, &QDialog::accept);
    const auto save = find("keyboard-rule-save");
    ASSERT_EQ(save->performAction("AXPress"), AXError::success);
    ASSERT_TRUE(TestSupport::waitFor([&] { return ui.clicks == 1; }));
    EXPECT_EQ(text(save, "AXRole"), "AXButton"); // deletion is deferred
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(save->performAction("AXPress"), AXError::invalidUIElement);
    EXPECT_FALSE(find("keyboard-rule-save"));
}

// Whether the element reads AXSelected true, false, or answers none.
std::string selectedOf(const AXElementRef &e) {
    AXValue v;
    if (e->copyAttribute("AXSelected", v) != AXError::success)
        return "<none>";
    const bool *on = std::get_if<bool>(&v);
    return on ? (*on ? "yes" : "no") : "<not a Boolean>";
}

// An open menu's window is the menu, its items its children; the item holding the highlight reads
// selected.
TEST(AccessibilityAdapter, AnOpenMenuIsListedWithItsItemsAndAnItemPressTriggersIt) {
    QWidget window;
    window.show();
    QMenu menu("编辑", &window);
    int triggered = 0;
    QAction *copy = menu.addAction("拷贝", [&] { ++triggered; });
    menu.addSeparator();
    QAction *off = menu.addAction("停用");
    off->setEnabled(false);
    AccessibilityAdapter::setIdentifier(copy, "menu-copy");
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(menu.isVisible());

    AXElementRef menuWindow;
    for (const auto &w : children(application()))
        if (text(w, "AXRole") == "AXMenu")
            menuWindow = w;
    // The menu's window is the menu, one element holding its items, as the platform's menus read:
    // not an untitled window, nor a window around a menu of the same title.
    ASSERT_TRUE(menuWindow);
    EXPECT_EQ(text(menuWindow, "AXTitle"), "编辑");
    EXPECT_EQ(text(menuWindow, "AXSubrole"), "<none>");
    const auto item = find("menu-copy");
    ASSERT_TRUE(item);
    EXPECT_EQ(text(item, "AXRole"), "AXMenuItem");
    AXValue parent;
    ASSERT_EQ(item->copyAttribute("AXParent", parent), AXError::success);
    EXPECT_TRUE(std::get<AXElementRef>(parent)->isEqual(*menuWindow));
    const auto items = children(std::get<AXElementRef>(parent));
    ASSERT_EQ(items.size(), 2u); // the separator is no item
    EXPECT_EQ(text(items[1], "AXTitle"), "停用");
    EXPECT_EQ(selectedOf(items[0]), "no");
    menu.setActiveAction(copy);
    EXPECT_EQ(selectedOf(items[0]), "yes");
    EXPECT_EQ(selectedOf(items[1]), "no");
    EXPECT_EQ(items[1]->performAction("AXPress"), AXError::cannotComplete);
    EXPECT_EQ(item->performAction("AXPress"), AXError::success);
    EXPECT_TRUE(TestSupport::waitFor([&] { return triggered == 1; }));
    EXPECT_FALSE(menu.isVisible());
}

// An open menu is named as a screen reader enters it: by its title, else by the button it drops
// from. While it is open it holds the focus: its highlighted item, else the menu itself; once it
// closes the focus is the window's control again.
TEST(AccessibilityAdapter, AnOpenMenuIsNamedByItsButtonAndHoldsTheFocus) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    auto *manage = new QToolButton(&window);
    manage->setText("管理");
    layout->addWidget(field);
    layout->addWidget(manage);
    window.show();
    field->setFocus();
    const auto focused = [] {
        AXValue v;
        if (application()->copyAttribute("AXFocusedUIElement", v) != AXError::success)
            return std::string("<none>");
        const auto e = std::get<AXElementRef>(v);
        return text(e, "AXRole") + " " + text(e, "AXTitle");
    };
    ASSERT_TRUE(TestSupport::waitFor([&] { return field->hasFocus(); }));
    const std::string before = focused();
    EXPECT_EQ(before.substr(0, 11), "AXTextField");

    QMenu titled("编辑");
    QMenu untitled(manage);
    QAction *reload = untitled.addAction("重新加载");
    for (QMenu *menu : {&titled, &untitled}) {
        if (menu == &titled)
            titled.addAction("拷贝");
        menu->popup(QPoint(10, 10));
        ASSERT_TRUE(TestSupport::waitFor([&] { return menu->isVisible(); }));
        EXPECT_EQ(focused(), "AXMenu " + std::string(menu == &titled ? "编辑" : "管理"));
        menu->close();
        ASSERT_TRUE(TestSupport::waitFor([&] { return !menu->isVisible(); }));
    }
    untitled.popup(QPoint(10, 10));
    untitled.setActiveAction(reload);
    EXPECT_EQ(focused(), "AXMenuItem 重新加载");
    untitled.close();
    EXPECT_TRUE(TestSupport::waitFor([&] { return focused() == before; })) << focused();
}

// A press that opens a menu is answered before the menu runs its own loop: the caller is not held
// until the menu closes.
TEST(AccessibilityAdapter, APressIsAnsweredBeforeTheMenuItOpensRunsItsLoop) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *manage = new QToolButton(&window);
    manage->setText("管理");
    manage->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(manage);
    menu->addAction("重新加载");
    manage->setMenu(menu);
    layout->addWidget(manage);
    AccessibilityAdapter::setIdentifier(manage, "manage");
    window.show();
    bool opened = false;
    // The menu closes as soon as it shows, so a press held inside its loop comes back too.
    QObject::connect(menu, &QMenu::aboutToShow, [&] {
        opened = true;
        QTimer::singleShot(0, menu, &QMenu::close);
    });

    ASSERT_EQ(find("manage")->performAction("AXPress"), AXError::success);
    EXPECT_FALSE(opened) << "the answer came after the menu's loop";
    EXPECT_TRUE(TestSupport::waitFor([&] { return opened && !menu->isVisible(); }));
}

// AXShowMenu opens a widget's context menu as the Menu key does: a keyboard request at its centre,
// after the answer. A widget whose policy gives it no menu has no such action.
TEST(AccessibilityAdapter, ShowMenuAsksForTheContextMenuAsTheMenuKeyDoes) {
    struct Row : QPushButton {
        std::vector<std::pair<QContextMenuEvent::Reason, QPoint>> requests;
        void contextMenuEvent(QContextMenuEvent *event) override {
            requests.emplace_back(event->reason(), event->pos());
        }
    };
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *row = new Row;
    row->setText("TextEdit");
    layout->addWidget(row);
    AccessibilityAdapter::setIdentifier(row, "row");
    window.show();
    const auto e = find("row");

    ASSERT_EQ(e->performAction("AXShowMenu"), AXError::success);
    EXPECT_TRUE(row->requests.empty()) << "answered before the menu opens";
    ASSERT_TRUE(TestSupport::waitFor([&] { return !row->requests.empty(); }));
    EXPECT_EQ(row->requests[0].first, QContextMenuEvent::Keyboard);
    EXPECT_EQ(row->requests[0].second, row->rect().center());

    struct Case {
        Qt::ContextMenuPolicy policy;
        bool enabled;
        AXError expected;
    };
    for (const Case c : {Case{Qt::PreventContextMenu, true, AXError::actionUnsupported},
                         Case{Qt::NoContextMenu, true, AXError::actionUnsupported},
                         Case{Qt::ActionsContextMenu, true, AXError::actionUnsupported},
                         Case{Qt::DefaultContextMenu, false, AXError::cannotComplete}}) {
        SCOPED_TRACE(int(c.policy));
        row->setContextMenuPolicy(c.policy);
        row->setEnabled(c.enabled);
        EXPECT_EQ(e->performAction("AXShowMenu"), c.expected);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(row->requests.size(), 1u);
}

// A screen reader moves the focus to a field or a button as the keys do (so the ring shows), and
// types into an editable field: its own edit signals fire, as the program's bindings need.
TEST(AccessibilityAdapter, FocusAndTextSetThroughAccessibilityActAsTheKeysDo) {
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *name = new QLineEdit("旧名称");
    auto *note = new QPlainTextEdit;
    auto *rich = new QTextEdit;
    auto *save = new QPushButton("保存规则");
    auto *label = new QLabel("规则名称");
    auto *number = new QLineEdit("20");
    number->setValidator(new QIntValidator(0, 100, number));
    auto *shortName = new QLineEdit("短");
    shortName->setMaxLength(4);
    int i = 0;
    for (QWidget *w : std::initializer_list<QWidget *>{name, note, rich, save, label, number, shortName}) {
        layout->addWidget(w);
        AccessibilityAdapter::setIdentifier(w, QStringLiteral("w.%1").arg(i++));
    }
    std::vector<Qt::FocusReason> reasons;
    struct FocusLog : QObject {
        std::vector<Qt::FocusReason> *reasons;
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::FocusIn)
                reasons->push_back(static_cast<QFocusEvent *>(event)->reason());
            return false;
        }
    } log;
    log.reasons = &reasons;
    name->installEventFilter(&log);
    QStringList edited;
    QObject::connect(name, &QLineEdit::textEdited, [&](const QString &text) { edited << text; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(TestSupport::waitFor([&] { return window.isActiveWindow(); }));

    EXPECT_EQ(find("w.3")->setAttribute("AXFocused", true), AXError::success);
    EXPECT_TRUE(save->hasFocus());
    EXPECT_EQ(find("w.0")->setAttribute("AXFocused", true), AXError::success);
    EXPECT_TRUE(name->hasFocus());
    ASSERT_FALSE(reasons.empty());
    EXPECT_EQ(reasons.back(), Qt::TabFocusReason);
    AXValue focused;
    ASSERT_EQ(find("w.0")->copyAttribute("AXFocused", focused), AXError::success);
    EXPECT_TRUE(std::get<bool>(focused));
    EXPECT_EQ(find("w.4")->setAttribute("AXFocused", true), AXError::attributeUnsupported) << "a label";
    EXPECT_EQ(find("w.0")->setAttribute("AXFocused", 1.0), AXError::illegalArgument);

    EXPECT_EQ(find("w.0")->setAttribute("AXValue", std::string("删除单词")), AXError::success);
    EXPECT_EQ(name->text(), "删除单词");
    EXPECT_EQ(edited, QStringList{"删除单词"});
    name->undo();
    EXPECT_EQ(name->text(), "旧名称") << "one undo takes it back, as after typing";
    // A leading U+FEFF is a character of the text written, not a byte-order mark to drop.
    EXPECT_EQ(find("w.0")->setAttribute("AXValue", std::string("\uFEFF名称")), AXError::success);
    EXPECT_EQ(name->text(), QChar(0xFEFF) + QStringLiteral("名称"));
    name->undo();
    EXPECT_EQ(find("w.1")->setAttribute("AXValue", std::string("两行\n备注")), AXError::success);
    EXPECT_EQ(note->toPlainText(), "两行\n备注");
    for (const char *other : {"三行\r\n备注", "三行\r备注", "三行\u2029备注"}) {
        EXPECT_EQ(find("w.1")->setAttribute("AXValue", std::string(other)), AXError::illegalArgument)
            << "a text area that keeps only paragraph breaks cannot take " << other << " as given";
        EXPECT_EQ(note->toPlainText(), "两行\n备注") << "refused before it changed anything";
    }
    EXPECT_EQ(find("w.2")->setAttribute("AXValue", std::string("<b>纯文本</b>")), AXError::success);
    EXPECT_EQ(rich->toPlainText(), "<b>纯文本</b>");

    struct Case {
        const char *identifier;
        std::function<void()> make;
        AXValue value;
        AXError expected;
    };
    const std::vector<Case> refused = {
        {"w.0", [&] { name->setReadOnly(true); }, std::string("改"), AXError::attributeUnsupported},
        {"w.1", [&] { note->setEnabled(false); }, std::string("改"), AXError::cannotComplete},
        {"w.2", [] {}, 3.0, AXError::illegalArgument},
        {"w.3", [] {}, std::string("改"), AXError::attributeUnsupported},
        {"w.4", [] {}, std::string("改"), AXError::attributeUnsupported},
        // What the field's validator or length refuses is refused, as typing it would be.
        {"w.5", [] {}, std::string("二十"), AXError::illegalArgument},
        {"w.5", [] {}, std::string("1000"), AXError::illegalArgument},
        {"w.6", [] {}, std::string("长过四个字"), AXError::illegalArgument},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.identifier);
        c.make();
        EXPECT_EQ(find(c.identifier)->setAttribute("AXValue", c.value), c.expected);
    }
    EXPECT_EQ(name->text(), "旧名称");
    EXPECT_EQ(note->toPlainText(), "两行\n备注");
    EXPECT_EQ(number->text(), "20");
    EXPECT_EQ(find("w.5")->setAttribute("AXValue", std::string("42")), AXError::success);
    EXPECT_EQ(number->text(), "42");
    EXPECT_EQ(find("w.1")->setAttribute("AXFocused", true), AXError::cannotComplete) << "disabled";
}

// Another thread's request is answered by the GUI thread; while that thread is busy the caller
// gets "cannot complete" at its time-out, and the press it gave up on never happens later.
TEST(AccessibilityAdapter, OtherThreadsWaitForTheGuiThreadAtMostTheirTimeOut) {
    SettingsUi ui;
    const auto use = find("mouse-gesture-use");
    AXError answered = AXError::failure;
    std::thread caller([&] { answered = use->performAction("AXPress"); });
    while (ui.clicks == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    caller.join();
    EXPECT_EQ(answered, AXError::success);

    ASSERT_EQ(use->setMessagingTimeout(0.05f), AXError::success);
    std::thread late([&] { answered = use->performAction("AXPress"); });
    late.join(); // the GUI thread ran no events meanwhile
    EXPECT_EQ(answered, AXError::cannotComplete);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.clicks, 1);
    EXPECT_EQ(use->setMessagingTimeout(-1), AXError::illegalArgument);
}

// ---- the program's own element through the platform layer, in a session ----

namespace {

class OwnAccessibility : public BridgeSession {};

std::set<std::uint32_t> numbers(const nlohmann::json &list) {
    std::set<std::uint32_t> out;
    for (const auto &n : list)
        out.insert(n.is_number() ? n.get<std::uint32_t>() : 0);
    return out;
}

} // namespace

// The program asks for its own application element from its GUI thread, as the checks do: the
// search and the press are answered in-process (the desktop knows no identifiers), the windows
// the desktop keeps are still the desktop's, and another process sees the same windows.
TEST_F(OwnAccessibility, TheProgramFindsAndPressesItsOwnControlsWhileTheDesktopKeepsItsWindows) {
    auto &p = launch();
    const Json w = ask(p, {{"cmd", "settings"}});
    ask(p, {{"cmd", "sync"}});
    auto search = [&](const char *identifier, int limit, const char *from = "application") {
        return ask(
            p, {{"cmd", "search"}, {"identifier", identifier}, {"limit", limit}, {"from", from}})["depth"];
    };
    const Json save = search("keyboard-rule-save", 23), use = search("mouse-gesture-use", 19);
    ASSERT_TRUE(save.is_number() && use.is_number()) << save << use;
    EXPECT_LE(save.get<int>(), 23 - 4);
    EXPECT_LE(use.get<int>(), 19 - 4);
    // The focused window the desktop names is searched in-process below it.
    EXPECT_EQ(search("mouse-gesture-use", 19, "focusedWindow"), use.get<int>() - 1);

    ask(p, {{"cmd", "enable"}, {"identifier", "mouse-gesture-use"}, {"enabled", false}});
    EXPECT_EQ(ask(p, {{"cmd", "press"}, {"identifier", "mouse-gesture-use"}}), (Json{{"result", -25204}}));
    ask(p, {{"cmd", "enable"}, {"identifier", "mouse-gesture-use"}, {"enabled", true}});
    EXPECT_EQ(ask(p, {{"cmd", "press"}, {"identifier", "mouse-gesture-use"}}), (Json{{"result", 0}}));
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return ask(p, {{"cmd", "state"}})["clicks"] == 1;
    })) << "the click follows the answer";

    const Json windows = ask(p, {{"cmd", "windows"}});
    const std::set<std::uint32_t> all = {w["main"], w["sheet"], w["practice"]};
    EXPECT_EQ(numbers(windows["AXWindows"]), all);
    EXPECT_EQ(windows["AXChildren"],
              (Json{w["practice"], w["main"]})); // front first; the sheet is below main

    auto observer = connectDesktop("com.test.observer");
    Platform::AXValue value;
    ASSERT_EQ(observer->accessibility()->applicationElement(p.pid())->copyAttribute("AXWindows", value),
              AXError::success);
    Json seen = Json::array();
    for (const auto &e : std::get<std::vector<AXElementRef>>(value))
        seen.push_back(e->desktopIdentity() ? Json(e->desktopIdentity()->window) : Json(nullptr));
    EXPECT_EQ(numbers(seen), all);
}

// ---- the program's tree as other processes of the session see it ----

namespace {

class RemoteAccessibility : public BridgeSession {
protected:
    // The first element below `e` with that identifier, asked as another process asks.
    static AXElementRef findBelow(const AXElementRef &e, const std::string &identifier) {
        AXValue v;
        if (e->copyAttribute("AXIdentifier", v) == AXError::success && std::get_if<std::string>(&v) &&
            std::get<std::string>(v) == identifier)
            return e;
        if (e->copyAttribute("AXChildren", v) != AXError::success)
            return nullptr;
        for (const auto &child : std::get<std::vector<AXElementRef>>(v))
            if (auto found = findBelow(child, identifier))
                return found;
        return nullptr;
    }
    int clicks(TestSupport::SessionProcess &p) { return ask(p, {{"cmd", "state"}})["clicks"]; }
};

} // namespace

// Another process walks into the program's controls: elements carry their node, the same control
// found twice is equal, several attributes come in one call, and a press clicks once. The control
// tool reads the same tree.
TEST_F(RemoteAccessibility, AnotherProcessWalksReadsAndPressesTheProgramsControls) {
    auto &p = launch();
    ask(p, {{"cmd", "settings"}});
    ask(p, {{"cmd", "sync"}});
    auto observer = connectDesktop("com.test.observer");
    const AXElementRef app = observer->accessibility()->applicationElement(p.pid());
    const AXElementRef use = findBelow(app, "mouse-gesture-use");
    ASSERT_NE(use, nullptr);
    auto *remote = dynamic_cast<Platform::Simulated::ClientAXElement *>(use.get());
    ASSERT_NE(remote, nullptr);
    EXPECT_NE(remote->node(), 0u);
    EXPECT_FALSE(use->desktopIdentity().has_value());
    EXPECT_TRUE(use->isEqual(*findBelow(app, "mouse-gesture-use")));
    EXPECT_FALSE(use->isEqual(*findBelow(app, "keyboard-rule-save")));

    std::vector<Platform::AXElement::AttributeResult> values;
    ASSERT_EQ(use->copyAttributes({"AXRole", "AXTitle", "AXSize", "AXSubrole", "AXParent"}, values),
              AXError::success);
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(std::get<std::string>(values[0].value), "AXButton");
    EXPECT_EQ(std::get<std::string>(values[1].value), "使用此手势");
    EXPECT_GT(std::get<Platform::Size>(values[2].value).width, 0);
    EXPECT_EQ(values[3].error, AXError::attributeUnsupported);
    ASSERT_EQ(values[4].error, AXError::success);
    EXPECT_NE(std::get<AXElementRef>(values[4].value), nullptr);

    EXPECT_EQ(use->performAction("AXPress"), AXError::success);
    EXPECT_TRUE(TestSupport::waitFor([&] { return clicks(p) == 1; }));

    const Json found = control({"ax", "find", std::to_string(p.pid()), "--id", "keyboard-rule-save"});
    ASSERT_EQ(found.size(), 1u) << found.dump();
    EXPECT_EQ(found[0]["role"], "AXButton");
    EXPECT_EQ(found[0]["title"], "保存规则");
    EXPECT_TRUE(found[0]["frame"]["width"].get<double>() > 0) << found.dump();
    control({"ax", "press", std::to_string(p.pid()), "--element", found[0]["element"]});
    EXPECT_TRUE(TestSupport::waitFor([&] { return clicks(p) == 2; }));
    EXPECT_EQ(control({"ax", "get", std::to_string(p.pid()), "--id", "keyboard-rule-save", "AXEnabled"}),
              (Json{{"value", true}}));
}

// A program busy past the caller's time-out: the caller gets −25204 at its time-out and the press
// it was told had failed never happens, not even once the program is free again; a control that
// is gone answers −25202.
TEST_F(RemoteAccessibility, ALateProgramNeverRunsThePressAndAGoneControlIsInvalid) {
    auto &p = launch();
    ask(p, {{"cmd", "settings"}});
    ask(p, {{"cmd", "sync"}});
    auto observer = connectDesktop("com.test.observer");
    const AXElementRef use =
        findBelow(observer->accessibility()->applicationElement(p.pid()), "mouse-gesture-use");
    ASSERT_NE(use, nullptr);
    ASSERT_EQ(use->setMessagingTimeout(0.3f), AXError::success);

    ask(p, {{"cmd", "freeze"}, {"ms", 1200}});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(use->performAction("AXPress"), AXError::cannotComplete);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(clicks(p), 0);

    ask(p, {{"cmd", "remove"}, {"identifier", "mouse-gesture-use"}});
    Platform::AXValue value;
    EXPECT_EQ(use->copyAttribute("AXRole", value), AXError::invalidUIElement);
    std::vector<Platform::AXElement::AttributeResult> values;
    EXPECT_EQ(use->copyAttributes({"AXRole", "AXTitle"}, values), AXError::invalidUIElement);
    EXPECT_EQ(use->performAction("AXPress"), AXError::invalidUIElement);
}

// A text too large for one answer (400 000 wide characters, 1.2 MB) is read whole in parts, as
// another process reads it; in a several-values read only that value is refused (−25204), and a write
// too large for one message is refused before it is sent; the program and the caller go on. Sent
// whole, the text was over the connection's frame limit and the desktop's closing of the
// connection ended the program; refused, a screen reader could not read it.
TEST_F(RemoteAccessibility, ALongTextIsReadWholeInPartsAndWhatDoesNotFitIsRefusedAlone) {
    auto &p = launch();
    ask(p, {{"cmd", "texts"},
            {"fields",
             {{{"identifier", "small"}, {"text", "备注"}},
              {{"identifier", "huge"}, {"text", "长"}, {"times", 400000}},
              {{"identifier", "under"}, {"text", "x"}, {"times", 900 * 1024}}}}});
    ask(p, {{"cmd", "sync"}});
    auto observer = connectDesktop("com.test.observer");
    const AXElementRef app = observer->accessibility()->applicationElement(p.pid());
    const AXElementRef huge = findBelow(app, "huge"), small = findBelow(app, "small"),
                       under = findBelow(app, "under");
    ASSERT_TRUE(huge && small && under);
    std::string wide;
    for (int i = 0; i < 400000; ++i)
        wide += "长";

    AXValue value;
    ASSERT_EQ(huge->copyAttribute("AXValue", value), AXError::success) << "read in parts";
    EXPECT_TRUE(std::get<std::string>(value) == wide);
    ASSERT_EQ(under->copyAttribute("AXValue", value), AXError::success) << "a large value that fits";
    EXPECT_EQ(std::get<std::string>(value).size(), 900u * 1024);
    std::vector<Platform::AXElement::AttributeResult> values;
    ASSERT_EQ(huge->copyAttributes({"AXIdentifier", "AXValue", "AXEnabled"}, values), AXError::success);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(std::get<std::string>(values[0].value), "huge");
    EXPECT_EQ(values[1].error, AXError::cannotComplete);
    EXPECT_EQ(values[2].error, AXError::success);
    ASSERT_EQ(small->copyAttribute("AXValue", value), AXError::success) << "the next read is answered";
    EXPECT_EQ(std::get<std::string>(value), "备注");
    EXPECT_EQ(ask(p, {{"cmd", "state"}})["clicks"], 0) << "the program goes on";

    EXPECT_EQ(small->setAttribute("AXValue", wide), AXError::cannotComplete);
    ASSERT_EQ(small->copyAttribute("AXValue", value), AXError::success) << "the caller's connection goes on";
    EXPECT_EQ(std::get<std::string>(value), "备注");

    const std::string pid = std::to_string(p.pid());
    const Json first = control({"ax", "get", pid, "--id", "huge", "AXValue"});
    EXPECT_EQ(first["size"], wide.size()) << "the session's own command answers the first part";
    EXPECT_EQ(first["pid"], p.pid());
    // The tool reads it whole, as the session's owner: no trust of its own, even where the session
    // trusts no one.
    control({"config", "set", "trust.default", "false"});
    const auto tool = TestSupport::runTool(SIMDESK_TOOL, {"ax", "get", pid, "--id", "huge", "AXValue"},
                                           {{"SIMDESK_SOCKET", server().socketPath()}});
    ASSERT_EQ(tool.status, 0) << tool.err;
    EXPECT_TRUE(Json::parse(tool.out)["value"] == wide);
    const Json found = control({"ax", "find", pid, "--id", "small"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["value"], "备注") << "a search is not failed by another large control";
    const Json node = control({"ax", "find", pid, "--id", "huge"});
    ASSERT_EQ(node.size(), 1u);
    EXPECT_FALSE(node[0].contains("value"));
    EXPECT_EQ(ask(p, {{"cmd", "state"}})["clicks"], 0);
}

// Many values that each fit, together over one frame: the whole tree still reads, with its
// largest texts left out as unanswered, and every control is in it.
TEST_F(RemoteAccessibility, ATreeOfManyLargeValuesReadsWhole) {
    auto &p = launch();
    Json fields = Json::array();
    for (int i = 0; i < 12; ++i)
        fields.push_back(
            {{"identifier", "field-" + std::to_string(i)}, {"text", "x"}, {"times", 100 * 1024}});
    fields.push_back({{"identifier", "note"}, {"text", "备注"}});
    ask(p, {{"cmd", "texts"}, {"fields", fields}});
    ask(p, {{"cmd", "sync"}});
    const std::string pid = std::to_string(p.pid());
    const Json tree = control({"ax", "tree", pid});
    std::set<std::string> identifiers;
    int whole = 0;
    std::function<void(const Json &)> walk = [&](const Json &node) {
        if (node.contains("identifier"))
            identifiers.insert(node["identifier"].get<std::string>());
        if (node.value("value", Json()).is_string() && node["value"].get<std::string>().size() == 100 * 1024)
            ++whole;
        if (node.value("identifier", "") == "note") {
            EXPECT_EQ(node.value("value", Json()), "备注");
        }
        for (const auto &child : node.value("children", Json::array()))
            walk(child);
    };
    walk(tree);
    EXPECT_EQ(identifiers.size(), 13u);
    EXPECT_GE(whole, 8) << "only what does not fit is left out";
    EXPECT_LT(whole, 12);
}
