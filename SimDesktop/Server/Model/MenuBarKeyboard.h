#pragma once

#include "SimDesktop/Protocol/SystemValues.h"

#include <cstdint>
#include <optional>
#include <set>
#include <sys/types.h>

namespace SimDesktop {

class Apps;
class StatusItems;

// The keyboard's way into the menu bar, as the system gives it once every tap has seen a key:
// Control-F2 highlights the front application's first menu title, Control-F8 the leftmost status
// item; then Left and Right move the highlight (round the ends), Return, Space and Down open the
// highlighted menu (the title's menu under it, the status item as a click opens it) and leave,
// Escape leaves; other keys are the menu bar's while it has the focus. A mouse press or a key with
// Command leaves too. The highlight is kept on the strip (`StatusItems::highlight`). While a title's
// menu opened from the keys is open, Left and Right open the title before or after it instead (round
// the ends), as the platform's menu bar does; every other key is the menu's.
class MenuBarKeyboard {
public:
    MenuBarKeyboard(Apps &apps, StatusItems &items) : apps_(apps), items_(items) {}

    // True when the menu bar took the event: it then reaches no application.
    bool handle(const Event &e);

private:
    bool keyDown(std::uint16_t code, std::uint64_t modifiers);
    bool enter(bool statusItems);
    // The highlight moved by `step` places among what the strip now shows; false when nothing is left.
    bool move(int step);
    void open();
    // Left or Right in a title's open menu: false when no such menu is open any more.
    bool moveOpenMenu(std::uint16_t code, std::uint64_t modifiers);

    Apps &apps_;
    StatusItems &items_;
    std::set<std::uint16_t> heldKeys_; // downs taken here, whose ups are ours too
    // The title whose menu the keys opened, of the application then in front, until a key or a
    // press ends the menu, or the menu, once shown, is gone (chosen some other way). A menu not shown
    // in a while never will be.
    struct OpenMenu {
        pid_t app = 0;
        std::size_t title = 0;
        std::uint64_t asked = 0; // nanoseconds
        bool shown = false;
    };
    bool stillOpen();
    std::optional<OpenMenu> openMenu_;
};

} // namespace SimDesktop
