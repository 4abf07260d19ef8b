#pragma once

#include "Platform/AXElement.h"
#include "SystemValues/BottomLeftRect.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace Tavrin {

// The frames windows had before their first layout change, oldest first, so that `restoreLayout`
// can go back to them. In memory only; at most `capacity` entries, the oldest dropped first. A
// window is identified by element equality as the Accessibility interface defines it.
//
// Threading: main thread only.
class SavedFrames {
public:
    static constexpr std::size_t capacity = 100;

    // Drops, in order, every entry whose process no longer runs.
    void prune(const std::function<bool(pid_t)> &isRunning);
    std::optional<SystemValues::BottomLeftRect> find(pid_t pid, const Platform::AXElement &window) const;
    // Keeps the window's first entry: a window already remembered is left as it is.
    void remember(pid_t pid, Platform::AXElementRef window, const SystemValues::BottomLeftRect &frame);
    // Removes every entry of this window.
    void forget(const Platform::AXElement &window);
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        pid_t pid = 0;
        Platform::AXElementRef window;
        SystemValues::BottomLeftRect frame;
    };

    std::vector<Entry> entries_;
};

} // namespace Tavrin
