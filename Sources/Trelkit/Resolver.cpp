/*
 * Finds the mapping for a trigger in one pass over the stored list. An enabled application mapping
 * ends the search at once, while the first enabled global one is only remembered, since an
 * application mapping may still follow.
 */
#include "Trelkit/Resolver.h"

namespace Trelkit::Resolver {

std::optional<Mapping> resolve(std::span<const Mapping> mappings, std::string_view bundleID,
                               const Gesture &gesture, std::uint64_t modifiers) {
    const Mapping *firstGlobal = nullptr;
    bool applicationCandidate = false;
    for (const auto &mapping : mappings) {
        if (mapping.gesture != gesture || mapping.modifiers != modifiers)
            continue;
        // An application without an identifier has no scope of its own, even one named "".
        if (!bundleID.empty() && mapping.bundleID == bundleID) {
            if (mapping.enabled)
                return mapping;
            // Not a final answer yet: a later enabled mapping of the same application still wins.
            applicationCandidate = true;
        } else if (!firstGlobal && mapping.bundleID == Mapping::global && mapping.enabled) {
            firstGlobal = &mapping;
        }
    }
    if (applicationCandidate || !firstGlobal)
        return std::nullopt;
    return *firstGlobal;
}

} // namespace Trelkit::Resolver
