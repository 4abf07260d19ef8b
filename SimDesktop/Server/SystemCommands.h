#pragma once

#include "SimDesktop/Server/Command.h"

#include <vector>

namespace SimDesktop {

class Server;

// The system area of the control commands: displays, Accessibility trust, secure input and the
// preference domains.
namespace SystemCommands {
std::vector<Command> commands(Server &server);
}

} // namespace SimDesktop
