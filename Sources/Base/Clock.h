#pragma once

#include <cstdint>

namespace Base::Clock {

// CLOCK_MONOTONIC: the one clock for uptime and event timestamps.
std::uint64_t uptimeNanoseconds();
double uptimeSeconds();

// CLOCK_PROCESS_CPUTIME_ID: processor time of the whole process, every thread included, in seconds.
double processCpuSeconds();

} // namespace Base::Clock
