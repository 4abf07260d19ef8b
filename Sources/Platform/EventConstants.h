#pragma once

#include "SimDesktop/Protocol/EventConstants.h"

// The Quartz numbering the program speaks (event types, field numbers, flag bits, tap points),
// with one definition shared with the desktop.
namespace Platform {

namespace EventType = SimDesktop::EventType;
namespace EventField = SimDesktop::EventField;
namespace EventFlag = SimDesktop::EventFlag;
namespace ScrollPhase = SimDesktop::ScrollPhase;
namespace MomentumPhase = SimDesktop::MomentumPhase;
using SimDesktop::eventMaskBit;
using TapPoint = SimDesktop::TapPoint;
using TapPlacement = SimDesktop::TapPlacement;
using TapOptions = SimDesktop::TapOptions;
using SourceState = SimDesktop::SourceState;

constexpr bool isPseudoEventType(std::uint32_t type) {
    return type >= EventType::TapDisabledByTimeout;
}

} // namespace Platform
