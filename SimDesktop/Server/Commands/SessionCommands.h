#pragma once

#include "SimDesktop/Server/Commands/Command.h"

#include <vector>

namespace SimDesktop {

struct Session;
class Connections;
class Loop;

// The session area of the control commands: status, the configuration, the session's own
// notifications, system settings, the log and activities.
namespace SessionCommands {
std::vector<Command> commands(Session &session, Connections &connections, Loop &loop);
// The session at a glance: its places, applications, taps and connections.
nlohmann::json status(Session &session, Connections &connections);
} // namespace SessionCommands

} // namespace SimDesktop
