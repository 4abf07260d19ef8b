#pragma once

#include "SimDesktop/Protocol/SystemValues.h"

namespace SimDesktop {

class Reader;
class Writer;

// The event's binary form inside the fixed event-path messages: type, flags, location,
// timestamp, the system-defined payload, then the fields by number (strictly ascending, at most
// 512, each an integer or a double).
struct EventCodec {
    static void encode(Writer &out, const Event &event);
    // Throws ProtocolError on a malformed event.
    static Event decode(Reader &in);
};

} // namespace SimDesktop
