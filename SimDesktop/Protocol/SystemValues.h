#pragma once

#include "SystemValues/Event.h"
#include "SystemValues/EventConstants.h"
#include "SystemValues/Point.h"
#include "SystemValues/PropertyList.h"

// The wire carries the operating system's own values unchanged; the desktop's code names them
// as its own, without converting anything.
namespace SimDesktop {

using SystemValues::Event;
using SystemValues::PlistValue;
using SystemValues::Point;
using SystemValues::ScrollUnit;

namespace EventType = SystemValues::EventType;
namespace EventField = SystemValues::EventField;
namespace EventFlag = SystemValues::EventFlag;
namespace ScrollPhase = SystemValues::ScrollPhase;
namespace MomentumPhase = SystemValues::MomentumPhase;
namespace MediaKey = SystemValues::MediaKey;
namespace KeyCode = SystemValues::KeyCode;
using SystemValues::eventMaskBit;
using SystemValues::modifierFlagOfKey;
using SystemValues::SourceState;
using SystemValues::TapOptions;
using SystemValues::TapPlacement;
using SystemValues::TapPoint;

} // namespace SimDesktop
