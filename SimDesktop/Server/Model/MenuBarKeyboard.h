#pragma once

#include "SimDesktop/Protocol/SystemValues.h"

#include <cstdint>
#include <set>

namespace SimDesktop {

class Apps;
class StatusItems;

// The keyboard's way into the menu bar, as the system gives it once every tap has seen a key:
// Control-F2 highlights the front application's first menu title, Control-F8 the leftmost status
// item; then Left and Right move the highlight (round the ends), Return, Space and Down open the
// highlighted menu (the title's menu under it, the status item as a click opens it) and leave,
// Escape leaves; other keys are the menu bar's while it has the focus. A mouse press or a key with
// Command leaves too. The highlight is kept on the strip (`StatusItems::highlight`).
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

    Apps &apps_;
    StatusItems &items_;
    std::set<std::uint16_t> heldKeys_; // downs taken here, whose ups are ours too
};

} // namespace SimDesktop
