#pragma once

#include "Platform/EventConstants.h"
#include "Platform/Point.h"

#include "SystemValues/Event.h"

namespace Platform {

// A Quartz-style event as a plain value: built without a desktop, copied deeply, compared and
// serialised field by field. What a tap writes into it survives to later taps and the destination.
// The value is the operating system's own, so nothing is converted on the event path.
using Event = SystemValues::Event;
using ScrollUnit = SystemValues::ScrollUnit;

} // namespace Platform
