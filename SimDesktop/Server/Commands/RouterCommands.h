#pragma once

#include "SimDesktop/Server/Commands/Command.h"

#include <vector>

namespace SimDesktop {

class Router;
class Apps;
class SessionConfig;
class Configuration;
class Connections;

// The router area of the control commands: the tap list and its test hooks, deliveries, grabs,
// media keys and event creation failures.
namespace RouterCommands {
std::vector<Command> commands(Router &router, Apps &apps, SessionConfig &config, Configuration &configuration,
                              Connections &connections);
}

} // namespace SimDesktop
