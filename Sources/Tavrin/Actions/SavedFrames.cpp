/*
 * Keeps a small list of window frames in order of insertion. `remember` consults `find` first, so
 * later layouts do not overwrite the original frame.
 */
#include "Tavrin/Actions/SavedFrames.h"

#include <algorithm>

namespace Tavrin {

void SavedFrames::prune(const std::function<bool(pid_t)> &isRunning) {
    std::erase_if(entries_, [&](const Entry &entry) { return !isRunning(entry.pid); });
}

std::optional<SystemValues::BottomLeftRect> SavedFrames::find(pid_t pid,
                                                              const Platform::AXElement &window) const {
    // Both the process and the element must match here, whereas `forget` goes by the element
    // alone.
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry &entry) {
        return entry.pid == pid && entry.window->isEqual(window);
    });
    if (it == entries_.end())
        return std::nullopt;
    return it->frame;
}

void SavedFrames::remember(pid_t pid, Platform::AXElementRef window,
                           const SystemValues::BottomLeftRect &frame) {
    if (find(pid, *window))
        return;
    // New entries go to the back, so the front is the oldest: the 101st window pushes out the
    // first.
    if (entries_.size() >= capacity)
        entries_.erase(entries_.begin());
    entries_.push_back({pid, std::move(window), frame});
}

void SavedFrames::forget(const Platform::AXElement &window) {
    std::erase_if(entries_, [&](const Entry &entry) { return entry.window->isEqual(window); });
}

} // namespace Tavrin
