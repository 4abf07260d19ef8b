#pragma once

#include "SystemValues/EventConstants.h"

#include <cstdint>

namespace Platform {

// Where a synthetic event claims to come from. A private source keeps its own key state, so its
// events carry exactly the flags set on them and never the modifiers the user holds.
struct EventSource {
    SystemValues::SourceState state = SystemValues::SourceState::CombinedSession;
    // Written into field 42 of every event made from this source.
    std::int64_t userData = 0;
};

} // namespace Platform
