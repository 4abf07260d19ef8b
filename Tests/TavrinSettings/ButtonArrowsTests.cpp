// The arrow keys on the window's buttons: nothing on a push button, a switch or a check box, as on
// the platform; the controls that choose with them keep them.
#include "Ombrisk/Widgets/ButtonArrows.h"
#include "Ombrisk/Widgets/NativePopupButton.h"
#include "Support/WaitFor.h"
#include "Tavrin/Settings/Kit/BoundSegmentedControl.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/CheckBox.h"
#include "Tavrin/Settings/Kit/ReadingOrder.h"
#include "Tavrin/Settings/Kit/SidebarRow.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Down on the last rule's 删除 went to the sidebar's first row, Right on 总开关 to the next control,
// ⌘↑ on 导出… to 导入…: each arrow, with or without a modifier, now leaves the focus where it is on
// a push button, a switch and a check box. A sidebar row still steps along its column with Up and
// Down (never with a modifier, nor sideways), and a segment still chooses its neighbour.
TEST(ButtonArrows, ArrowsMoveNoFocusFromAButtonAndStayWithTheControlsThatChoose) {
    const Ombrisk::ButtonArrows arrows;
    QDialog window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new Tavrin::SidebarRow(&window, 8);
    auto *second = new Tavrin::SidebarRow(&window, 8);
    auto *import = new QPushButton(QStringLiteral("导入…"));
    auto *exportButton = new QPushButton(QStringLiteral("导出…"));
    bool on = true;
    auto *main =
        new Tavrin::BoundSwitch(QStringLiteral("总开关"), {[&] { return on; }, [&](bool v) { on = v; }});
    auto *check = new Tavrin::CheckBox;
    check->setText(QStringLiteral("显示轨迹"));
    std::string section = "a";
    auto *segments = new Tavrin::BoundSegmentedControl(
        QStringLiteral("鼠标设置"), {{"a", "滚动设置"}, {"b", "鼠标手势"}},
        {[&] { return section; }, [&](const std::string &v) { section = v; }});
    auto *remove = new QPushButton(QStringLiteral("删除"));
    for (QWidget *control :
         std::vector<QWidget *>{first, second, import, exportButton, main, check, segments, remove})
        layout->addWidget(control);
    Tavrin::ReadingOrder::keep(window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(TestSupport::waitFor([&] { return window.isActiveWindow(); }));
    const auto press = [](QWidget *control, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        control->setFocus(Qt::TabFocusReason);
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(control, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(control, &up);
        return QApplication::focusWidget();
    };
    const std::vector<int> keys{Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right};
    for (QWidget *button : std::vector<QWidget *>{import, exportButton, main, check, remove})
        for (const int key : keys)
            for (const auto modifiers :
                 {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
                SCOPED_TRACE(button->accessibleName().isEmpty() ? button->metaObject()->className()
                                                                : button->accessibleName().toStdString());
                SCOPED_TRACE(key);
                EXPECT_EQ(press(button, key, modifiers), button);
            }
    EXPECT_TRUE(on) << "an arrow switches nothing";
    EXPECT_EQ(press(first, Qt::Key_Down), second);
    EXPECT_EQ(press(second, Qt::Key_Up), first);
    EXPECT_EQ(press(first, Qt::Key_Right), first);
    EXPECT_EQ(press(first, Qt::Key_Down, Qt::ControlModifier), first);
    press(segments->segment("a"), Qt::Key_Right);
    EXPECT_EQ(section, "b");
    EXPECT_EQ(QApplication::focusWidget(), segments->segment("b"));
}

} // namespace
