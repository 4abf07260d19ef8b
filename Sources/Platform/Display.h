#pragma once

#include "SystemValues/BottomLeftRect.h"
#include "SystemValues/TopLeftRect.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Platform {

// One display of the arrangement. Frames are in Cocoa form (bottom-left of the primary, y up).
struct Display {
    std::uint32_t identifier = 0;
    std::optional<std::string> uuid; // upper-case 8-4-4-4-12; missing on some displays
    std::optional<bool> builtIn;     // missing when the display does not say
    SystemValues::BottomLeftRect frame;
    SystemValues::BottomLeftRect visibleFrame;
    double scale = 1;

    // The other form of a rectangle: y measured down from the top of the primary display, or up
    // from its bottom. `primaryMaxY` is the primary display's height.
    static SystemValues::TopLeftRect toCG(const SystemValues::BottomLeftRect &cocoa, double primaryMaxY) {
        return {cocoa.x, primaryMaxY - cocoa.y - cocoa.height, cocoa.width, cocoa.height};
    }
    static SystemValues::BottomLeftRect toCocoa(const SystemValues::TopLeftRect &cg, double primaryMaxY) {
        return {cg.x, primaryMaxY - cg.y - cg.height, cg.width, cg.height};
    }

    bool operator==(const Display &) const = default;
};

} // namespace Platform
