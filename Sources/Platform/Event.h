#pragma once

#include "Platform/EventConstants.h"
#include "Platform/Point.h"

#include "SimDesktop/Protocol/Event.h"

namespace Platform {

// A Quartz-style event as a plain value: built without a desktop, copied deeply, compared and
// serialised field by field. What a tap writes into it survives to later taps and the destination.
// The value is the one the desktop's own wire speaks, so nothing is converted on the event path.
using Event = SimDesktop::Event;
using ScrollUnit = SimDesktop::ScrollUnit;

} // namespace Platform
