#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace SimDesktop {

class Apps;
class StatusItems;

// The menu bar as Accessibility reads it, kept by the desktop: an application's `AXMenuBar` (its
// main-menu titles, the first read as the application's name as the strip shows it) and its
// `AXExtrasMenuBar` (its status items), each an "AXMenuBar" of "AXMenuBarItem"s that AXPress
// opens: a title opens its menu while the application is in front, a status item is clicked as
// the pointer clicks it. Elements are the pseudo-element numbers of WindowWire::MenuBarElement.
// While the keys highlight an item (Control-F2, Control-F8) it reads "AXSelected" true and is its
// application's "AXFocusedUIElement", as the platform moves the focus into the menu bar.
class MenuBarAccessibility {
public:
    struct Outcome {
        int error = 0;
        nlohmann::json value; // null when none
    };

    MenuBarAccessibility(Apps &apps, StatusItems &items) : apps_(apps), items_(items) {}

    static bool owns(std::uint32_t window);
    // The application's own attributes that lead into the menu bar, and its focus while the menu
    // bar holds it; nothing for the others.
    bool answersForApplication(pid_t pid, const std::string &name) const;
    Outcome application(pid_t pid, const std::string &name) const;
    // `call` "copy" or "action" on one of the elements.
    Outcome element(pid_t pid, std::uint32_t window, const std::string &call, const std::string &name);

private:
    // The application's item the keys highlight, as an element number.
    std::optional<std::uint32_t> highlighted(pid_t pid) const;
    Outcome menuBar(pid_t pid, bool extras, const std::string &name) const;
    Outcome title(pid_t pid, std::uint32_t index, const std::string &call, const std::string &name);
    Outcome statusItem(pid_t pid, std::uint32_t itemId, const std::string &call, const std::string &name);

    Apps &apps_;
    StatusItems &items_;
};

} // namespace SimDesktop
