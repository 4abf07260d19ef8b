/*
 * Implements the `Clock` interface by forwarding to `Base::Clock`, holding no state.
 */
#pragma once

#include "Platform/Clock.h"

#include "Base/Clock.h"

namespace Platform {

class SystemClock : public Clock {
public:
    std::uint64_t uptimeNanoseconds() override { return Base::Clock::uptimeNanoseconds(); }
};

} // namespace Platform
