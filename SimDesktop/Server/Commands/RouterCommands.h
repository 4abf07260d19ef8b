#pragma once

#include "SimDesktop/Server/Commands/Command.h"

#include <vector>

namespace SimDesktop {

struct Session;
class Connections;

// The router area of the control commands: the tap list and its test hooks, deliveries, grabs,
// media keys and event creation failures.
namespace RouterCommands {
std::vector<Command> commands(Session &session, Connections &connections);
}

} // namespace SimDesktop
