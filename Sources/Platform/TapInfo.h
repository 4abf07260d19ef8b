#pragma once

#include "Platform/EventTap.h"

#include <cstdint>
#include <sys/types.h>

namespace Platform {

// One entry of the system-wide tap list, in processing order.
struct TapInfo {
    std::uint32_t eventTapID = 0;
    SystemValues::TapPoint tapPoint = SystemValues::TapPoint::HID;
    SystemValues::TapOptions options = SystemValues::TapOptions::Default;
    std::uint64_t eventsOfInterest = 0; // the creation mask, exactly
    pid_t tappingProcess = 0;
    pid_t processBeingTapped = 0;
    bool enabled = false;
    float minUsecLatency = 0;
    float avgUsecLatency = 0;
    float maxUsecLatency = 0;

    bool operator==(const TapInfo &) const = default;
};

} // namespace Platform
