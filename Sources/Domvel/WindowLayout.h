#pragma once

#include "Domvel/Action.h"

#include "SystemValues/BottomLeftRect.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace Domvel {

using SystemValues::BottomLeftRect;

// The geometry behind the window actions, in the form displays give their frames (origin at the
// bottom-left of the primary display, y up). Pure functions; no result is rounded.
struct WindowLayout {
    WindowLayout() = delete;

    // The part of a display windows may fill: the visible frame, given back the strip a hiding Dock
    // keeps free on its side ("left", "right", anything else is the bottom).
    static BottomLeftRect usableFrame(const BottomLeftRect &screen, const BottomLeftRect &visible,
                                      bool dockAutoHides, std::string_view dockPosition);

    // The display holding the larger part of the window; nullopt only for an empty list.
    static std::optional<std::size_t> screenIndex(const BottomLeftRect &window,
                                                  std::span<const BottomLeftRect> screens);

    // Where a layout action puts a window inside a usable frame; other actions fill it.
    static BottomLeftRect frame(Action action, const BottomLeftRect &screen);

    // Keeps the window's relative place and size from one usable frame to another, then fits it.
    static BottomLeftRect move(const BottomLeftRect &frame, const BottomLeftRect &from,
                               const BottomLeftRect &to);

    // Shrinks the frame to the bounds and shifts it inside them as little as possible.
    static BottomLeftRect fit(const BottomLeftRect &frame, const BottomLeftRect &bounds);
};

} // namespace Domvel
