#pragma once

#include "SystemValues/EventConstants.h"

// The Quartz numbering the program speaks (event types, field numbers, flag bits, tap points),
// defined once by the system values.
namespace Platform {

namespace EventType = SystemValues::EventType;
namespace EventField = SystemValues::EventField;
namespace EventFlag = SystemValues::EventFlag;
namespace KeyCode = SystemValues::KeyCode;
namespace MouseButton = SystemValues::MouseButton;
namespace ScrollPhase = SystemValues::ScrollPhase;
namespace MomentumPhase = SystemValues::MomentumPhase;
using SystemValues::eventMaskBit;
using TapPoint = SystemValues::TapPoint;
using TapPlacement = SystemValues::TapPlacement;
using TapOptions = SystemValues::TapOptions;
using SourceState = SystemValues::SourceState;

constexpr bool isPseudoEventType(std::uint32_t type) {
    return type >= EventType::TapDisabledByTimeout;
}

} // namespace Platform
