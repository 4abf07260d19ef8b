#pragma once

#include <cstdint>

namespace Tavrin {

// The trackpad the checks feed contact frames from. No real trackpad carries its identifier (all 64
// bits set), so its frames get an engine of their own in the dispatch and never mix with a
// device's.
struct SyntheticTrackpad {
    static constexpr std::uintptr_t device = UINTPTR_MAX;
};

} // namespace Tavrin
