#pragma once

#include "SystemValues/TopLeftRect.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Platform {

// One entry of the window server's list. Bounds are CG form; an entry whose bounds cannot be
// converted has none.
struct WindowInfo {
    std::int32_t layer = 0;
    std::optional<SystemValues::TopLeftRect> bounds;
    pid_t ownerPid = 0;
    std::string ownerName;
    std::uint32_t number = 0;
    std::string name;
    bool onScreen = false;
};

// The windows on screen, as the window server lists them.
class WindowList {
public:
    virtual ~WindowList() = default;

    // Front to back: minimised windows, windows of hidden applications and ordered-out windows
    // are absent; desktop elements (the desktop icons) come last unless excluded. None when the
    // list cannot be read.
    virtual std::optional<std::vector<WindowInfo>> onScreenWindows(bool excludeDesktopElements) = 0;
    // The list for one window: its entry (with its on-screen state), or empty for an unknown
    // number. None when the list cannot be read.
    virtual std::optional<std::vector<WindowInfo>> window(std::uint32_t number) = 0;
    // The sheet on screen attached to window `number`: a list of that one entry, or empty when it
    // has none. None when the list cannot be read.
    virtual std::optional<std::vector<WindowInfo>> attachedSheet(std::uint32_t number) {
        (void)number;
        return std::vector<WindowInfo>{};
    }
};

} // namespace Platform
