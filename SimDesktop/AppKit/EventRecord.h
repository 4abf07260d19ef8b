#pragma once

#include "SimDesktop/Protocol/Messages.h"

#include <nlohmann/json.hpp>

namespace SimDesktopAppKit {

// One received event as the kit records it: the raw values as delivered (type, flags, key code,
// autorepeat, characters, button, global and window-local location, click count, the scroll
// fields 11/12/88/93/94/96/97 and field 42), for both faces of the kit.
nlohmann::json eventRecord(const SimDesktop::DeliveredEvent &delivered);

} // namespace SimDesktopAppKit
