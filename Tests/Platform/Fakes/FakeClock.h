#pragma once

#include "Platform/Clock.h"

#include <atomic>
#include <cstdint>

namespace PlatformFakes {

// Uptime that moves only when the test moves it. Starts at 1000 s so that "0" never looks like a
// real time.
class FakeClock : public Platform::Clock {
public:
    std::uint64_t uptimeNanoseconds() override { return now_.load(); }
    void advance(double seconds) { now_ += static_cast<std::uint64_t>(seconds * 1e9); }
    void set(double seconds) { now_ = static_cast<std::uint64_t>(seconds * 1e9); }

private:
    std::atomic<std::uint64_t> now_{1000'000'000'000};
};

} // namespace PlatformFakes
