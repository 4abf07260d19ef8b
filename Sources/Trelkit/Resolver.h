#pragma once

#include "Trelkit/Gesture.h"
#include "Trelkit/Mapping.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace Trelkit::Resolver {

// The mapping to run for `gesture` performed in the application `bundleID` (empty for an
// application without one, which then only reaches global mappings) while exactly the modifier bits
// `modifiers` are held; the caller masks them to `EventFlag::ModifierMask`. An application mapping for the
// trigger hides the global ones even while it is disabled: that is how a user switches a global gesture off
// for one application. Among equals the first in stored order wins.
std::optional<Mapping> resolve(std::span<const Mapping> mappings, std::string_view bundleID,
                               const Gesture &gesture, std::uint64_t modifiers);

} // namespace Trelkit::Resolver
