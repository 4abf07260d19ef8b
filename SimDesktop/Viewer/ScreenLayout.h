#pragma once

#include "DockStrip.h"
#include "WindowChrome.h"

#include <QRectF>

#include <cstdint>
#include <string>
#include <vector>

namespace SimDesktopViewer {

// Where the last rendered menu-bar strip put its parts, in global CG points, so clicks on it can be
// sent to what was drawn there.
struct StripLayout {
    QRectF bar;
    std::vector<QRectF> items;  // by the item's index in the server's list
    std::vector<QRectF> titles; // by the title's index in the front application's menu
};

// What a press in the viewer lands on, apart from the menu-bar strip.
struct Press {
    enum class Target {
        Session,  // a window's content or the desktop: the session gets it as hardware input
        Command,  // a window button or a Dock tile: `command` runs when the click ends on it
        TitleBar, // a window's title bar: the window comes forward and follows a drag
    };
    Target target = Target::Session;
    std::vector<std::string> command; // empty: the press is taken and does nothing
    std::uint32_t windowId = 0;
    std::int32_t owner = 0;

    bool operator==(const Press &) const = default;
};

// Where the last rendered screen put what the desktop draws itself, in global CG points: the
// menu-bar strip, every drawn window front to back with its decoration, and the Dock.
struct ScreenLayout {
    StripLayout strip;
    std::vector<WindowChrome> windows;
    DockStrip dock;

    // The Dock floats above the windows; among windows the front-most under the point takes it.
    Press pressAt(QPointF at) const;
};

} // namespace SimDesktopViewer
