/*
 * Chooses which minimised window to bring back, as a pure function of the candidates' flags.
 */
#include "VontrelCore/WindowCandidate.h"

#include <algorithm>

namespace VontrelCore {

std::optional<int> WindowCandidate::restorationTarget(const std::vector<WindowCandidate> &candidates) {
    const auto visible = [](const WindowCandidate &c) { return !c.minimized; };
    if (candidates.empty() || std::any_of(candidates.begin(), candidates.end(), visible))
        return std::nullopt;
    // Pointers to members make the order of preference a list: all candidates are searched for
    // `focused` before any is tried for `main`.
    for (const auto chosen : {&WindowCandidate::focused, &WindowCandidate::main}) {
        const auto it = std::find_if(candidates.begin(), candidates.end(),
                                     [chosen](const WindowCandidate &c) { return c.*chosen; });
        if (it != candidates.end())
            return it->id;
    }
    return candidates.front().id;
}

} // namespace VontrelCore
