#pragma once

#include "Sorvik/MousePoint.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace Sorvik {

// One of the eight stroke directions, numbered by 45° sector from rightwards, turning downwards
// first because screen y grows downwards: sector 1 is down-right and sector 6 is up.
class MouseDirection {
public:
    enum class Case : std::uint8_t { right, downRight, down, downLeft, left, upLeft, up, upRight };
    using enum Case;

    constexpr MouseDirection(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    // Sector 0 to 7; any other number wraps around.
    static MouseDirection sector(int index);
    static std::optional<MouseDirection> fromName(std::string_view name);

    std::string_view name() const;  // "R", "DR", "D", …: the text inside pattern raw values
    std::string_view arrow() const; // "→", "↘", "↓", …
    MousePoint step() const;        // the unit step of pattern previews, e.g. (1, 1) for down-right

private:
    Case value_;
};

} // namespace Sorvik
