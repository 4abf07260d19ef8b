#pragma once

#include "SystemValues/TopLeftRect.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Platform {

enum class StatusItemButton { left, right };
enum class StatusItemPhase { down, up };

// One item of the menu bar's status area. Changes take effect without waiting for the desktop;
// callbacks run on the main queue. After `remove` setters do nothing and no callback runs;
// destroying the last reference removes the item.
class StatusItem {
public:
    // Event-type masks for `setActionMask`: bit (1 << type) of the mouse event types.
    static constexpr std::uint64_t leftMouseDown = 1u << 1;
    static constexpr std::uint64_t leftMouseUp = 1u << 2;
    static constexpr std::uint64_t rightMouseDown = 1u << 3;
    static constexpr std::uint64_t rightMouseUp = 1u << 4;

    virtual ~StatusItem() = default;

    // Where the item sits in the menu bar, in global top-left coordinates; it moves when items to
    // its right go away or the displays change. Empty once removed.
    virtual SystemValues::TopLeftRect frame() const = 0;
    virtual bool isRemoved() const = 0;
    // PNG bytes (empty: no image). A template image is drawn in the menu bar's own colour. False,
    // with the previous image kept, when the bytes are no PNG image or larger than 256 KiB.
    virtual bool setImage(const std::string &png, bool isTemplate) = 0;
    virtual void setAccessibilityLabel(const std::string &label) = 0;
    // Which button phases act; left and right mouse-up by default.
    virtual void setActionMask(std::uint64_t mask) = 0;
    // Replaces the callback; called for every phase in the action mask.
    virtual void onClick(std::function<void(StatusItemButton, StatusItemPhase)> callback) = 0;
    // Takes the item off the menu bar at once.
    virtual void remove() = 0;
};

} // namespace Platform
