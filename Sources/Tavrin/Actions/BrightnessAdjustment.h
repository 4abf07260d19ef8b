#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Tavrin {

// The step rule of the external-display brightness actions and the reading of the DDC tool's
// numbers. Pure; no Qt.
struct BrightnessAdjustment {
    BrightnessAdjustment() = delete;

    static constexpr std::int64_t step = 5;
    static constexpr std::int64_t largestMaximum = 1000;

    // The next luminance: five up or down, clamped to 0…maximum. None when the pair the display
    // reported is implausible (maximum outside 1…1000, current outside 0…maximum).
    static std::optional<std::int64_t> target(std::int64_t current, std::int64_t maximum, bool up);
    // The whole (already trimmed) text as a decimal integer with an optional sign; anything else,
    // a unit for example, is none.
    static std::optional<std::int64_t> parse(std::string_view text);
};

} // namespace Tavrin
