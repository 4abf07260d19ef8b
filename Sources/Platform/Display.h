#pragma once

#include "Platform/Rect.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Platform {

// One display of the arrangement. Frames are in Cocoa form (bottom-left of the primary, y up).
struct Display {
    std::uint32_t identifier = 0;
    std::optional<std::string> uuid; // upper-case 8-4-4-4-12; missing on some displays
    std::optional<bool> builtIn;     // missing when the display does not say
    Rect frame;
    Rect visibleFrame;
    double scale = 1;

    // CG form of a Cocoa rectangle: y measured down from the top of the primary display.
    static Rect toCG(const Rect &cocoa, double primaryMaxY) {
        return {cocoa.x, primaryMaxY - cocoa.y - cocoa.height, cocoa.width, cocoa.height};
    }
    static Rect toCocoa(const Rect &cg, double primaryMaxY) { return toCG(cg, primaryMaxY); }

    bool operator==(const Display &) const = default;
};

} // namespace Platform
