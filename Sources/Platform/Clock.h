#pragma once

#include <cstdint>

namespace Platform {

// System uptime (CLOCK_MONOTONIC), the base of event timestamps. A port of its own so that tests
// can drive time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t uptimeNanoseconds() = 0;
    double uptime() { return static_cast<double>(uptimeNanoseconds()) / 1e9; }
};

} // namespace Platform
