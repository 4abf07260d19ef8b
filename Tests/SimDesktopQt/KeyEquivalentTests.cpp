#include "SimDesktop/Qt/InputDispatch.h"

#include "SimDesktop/Protocol/SystemValues.h"
#include "SystemValues/KeyCodes.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

namespace {

namespace Flag = SimDesktop::EventFlag;
namespace Type = SimDesktop::EventType;
namespace KeyCode = SystemValues::KeyCode;

// ⌘, as the desktop delivers it to an application that has no key window (window number 0).
void commandCommaWithoutWindow() {
    SystemValues::AppEvent event;
    event.type = Type::KeyDown;
    event.keyCode = KeyCode::Comma;
    event.modifierFlags = Flag::Command;
    event.characters = event.charactersIgnoringModifiers = ",";
    SimDesktopQt::injectAppEvent(event, 0);
}

struct Carrier {
    const char *what;
    bool onWindow; // the action is one of a (hidden) window's, as the main menu's items are
    bool onMenu;   // … and one of a menu's
    Qt::ShortcutContext context;
    bool enabled;
    bool fires;
    friend void PrintTo(const Carrier &c, std::ostream *out) { *out << c.what; }
};

class KeyEquivalent : public ::testing::TestWithParam<Carrier> {};

// With no window the menu bar still takes the application's key equivalents: the items a window
// carries application-wide; a status menu's row, a window's own shortcut and a disabled item are none.
TEST_P(KeyEquivalent, FiresWithoutAKeyWindowOnlyForTheApplicationsMenuItems) {
    const Carrier &c = GetParam();
    QWidget window; // never shown: the program's window closed by ⌘W
    QMenu menu;
    auto *item = new QAction(QStringLiteral("设置…"), &menu);
    item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    item->setShortcutContext(c.context);
    item->setEnabled(c.enabled);
    if (c.onMenu)
        menu.addAction(item);
    if (c.onWindow)
        window.addAction(item);
    int triggered = 0;
    QObject::connect(item, &QAction::triggered, [&] { ++triggered; });
    commandCommaWithoutWindow();
    EXPECT_EQ(triggered, c.fires ? 1 : 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Carriers, KeyEquivalent,
    ::testing::Values(Carrier{"main menu item", true, true, Qt::ApplicationShortcut, true, true},
                      Carrier{"status menu row", false, true, Qt::ApplicationShortcut, true, false},
                      Carrier{"window shortcut", true, true, Qt::WindowShortcut, true, false},
                      Carrier{"disabled item", true, true, Qt::ApplicationShortcut, false, false}));

} // namespace
