#pragma once

#include <cstdint>

namespace Base::Clock {

// CLOCK_MONOTONIC: the one clock for uptime and event timestamps.
std::uint64_t uptimeNanoseconds();
double uptimeSeconds();

} // namespace Base::Clock
