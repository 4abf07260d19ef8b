#pragma once

#include "SimDesktop/Server/Command.h"

#include <vector>

namespace SimDesktop {

class Server;

// The session area of the control commands: status, the configuration, the session's own
// notifications, system settings, the log and activities.
namespace SessionCommands {
std::vector<Command> commands(Server &server);
// The session at a glance: its places, applications, taps and connections.
nlohmann::json status(Server &server);
} // namespace SessionCommands

} // namespace SimDesktop
