#pragma once

#include <cstdint>

namespace Trelkit {

// One finger on a trackpad in one contact frame. Positions are normalised to 0…1 across the
// sensor, x growing to the right and y growing upwards (towards the far edge). Never stored.
struct Touch {
    // The framework keeps an identifier while the finger stays down; a finger put down again
    // usually arrives under a new one. Wide enough for every producer (the bridge gives 32 bits).
    using Id = std::int64_t;

    Id id = 0;
    double x = 0;
    double y = 0;

    friend bool operator==(const Touch &, const Touch &) = default;
};

} // namespace Trelkit
