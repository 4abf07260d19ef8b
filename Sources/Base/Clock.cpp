/*
 * Reads the system's clocks and folds seconds and nanoseconds into one number; `uptimeSeconds`
 * divides the integer reading, so both uptime forms share one time base.
 */
#include "Base/Clock.h"

#include <time.h>

namespace Base::Clock {

std::uint64_t uptimeNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole seconds are widened before multiplying: 2 s and 5 ns give 2'000'000'005.
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

double uptimeSeconds() {
    return static_cast<double>(uptimeNanoseconds()) / 1e9;
}

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace Base::Clock
