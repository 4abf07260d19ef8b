#pragma once

#include <optional>
#include <vector>

namespace VontrelCore {

// One window of the application being brought forward, as the window restorer saw it.
struct WindowCandidate {
    int id = 0; // position among the windows kept after filtering, from 0
    bool minimized = false;
    bool focused = false;
    bool main = false;

    // The window to un-minimise when every window is minimised: the focused one, else the main
    // one, else the first. None while any window is visible (nothing to restore) or without windows.
    static std::optional<int> restorationTarget(const std::vector<WindowCandidate> &candidates);

    friend bool operator==(const WindowCandidate &, const WindowCandidate &) = default;
};

} // namespace VontrelCore
