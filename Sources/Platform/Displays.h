#pragma once

#include "Platform/Display.h"
#include "Platform/Subscription.h"
#include "SystemValues/Point.h"

#include <functional>
#include <optional>
#include <vector>

namespace Platform {

class Displays {
public:
    virtual ~Displays() = default;

    // Index 0 is the primary display, the one with the menu bar.
    virtual std::vector<Display> displays() = 0;
    // The display of the key window, else the primary.
    virtual std::optional<Display> mainDisplay() = 0;
    // The pointer, CG form; none when the desktop cannot be asked.
    virtual std::optional<SystemValues::Point> pointerLocation() = 0;
    // Called on the main thread after the arrangement changed.
    virtual Subscription observeChanges(std::function<void()> callback) = 0;

    // The pointer in Cocoa form.
    std::optional<SystemValues::Point> mouseLocation() {
        const auto p = pointerLocation();
        if (!p)
            return std::nullopt;
        const auto all = displays();
        const double top = all.empty() ? 0 : all.front().frame.maxY();
        return SystemValues::Point{p->x, top - p->y};
    }
};

} // namespace Platform
