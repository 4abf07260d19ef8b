#pragma once

#include "Domvel/Action.h"
#include "Domvel/Rect.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace Domvel {

// The geometry behind the window actions, in global coordinates (origin at the bottom-left of the
// primary display, y up). Pure functions; no result is rounded.
struct WindowLayout {
    WindowLayout() = delete;

    // The part of a display windows may fill: the visible frame, given back the strip a hiding Dock
    // keeps free on its side ("left", "right", anything else is the bottom).
    static Rect usableFrame(const Rect &screen, const Rect &visible, bool dockAutoHides,
                            std::string_view dockPosition);

    // The display holding the larger part of the window; nullopt only for an empty list.
    static std::optional<std::size_t> screenIndex(const Rect &window, std::span<const Rect> screens);

    // Where a layout action puts a window inside a usable frame; other actions fill it.
    static Rect frame(Action action, const Rect &screen);

    // Keeps the window's relative place and size from one usable frame to another, then fits it.
    static Rect move(const Rect &frame, const Rect &from, const Rect &to);

    // Shrinks the frame to the bounds and shifts it inside them as little as possible.
    static Rect fit(const Rect &frame, const Rect &bounds);
};

} // namespace Domvel
