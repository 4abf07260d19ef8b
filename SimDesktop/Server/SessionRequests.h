#pragma once

#include "SimDesktop/Server/RequestTable.h"

#include <vector>

namespace SimDesktop {

class Server;

// The value requests of one area: the handshake's sequel, Darwin notifications, the session dictionary,
// displays, preferences, trust, secure input, system settings, the keyboard layout, activities, the log,
// status and the control commands.
namespace SessionRequests {
std::vector<Request> requests(Server &server);
}

} // namespace SimDesktop
