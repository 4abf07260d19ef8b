#pragma once

#include "SimDesktop/Server/Requests/RequestTable.h"

#include <vector>

namespace SimDesktop {

struct Session;
class Connections;
class Control;

// The value requests of one area: the handshake's sequel, Darwin notifications, the session dictionary,
// displays, preferences, the pasteboard, trust, secure input, system settings, the keyboard layout,
// activities, the log, status and the control commands.
namespace SessionRequests {
std::vector<Request> requests(Session &session, Connections &connections, Control &control);
}

} // namespace SimDesktop
