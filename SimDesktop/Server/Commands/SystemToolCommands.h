#pragma once

#include "SimDesktop/Server/Commands/Command.h"

#include <vector>

namespace SimDesktop {

class SystemTools;

// What the system tools' stand-ins ask for themselves (tool runs, HID, the displays' DDC,
// killall), the frameworks' virtual HID devices and managers, and the harness's hooks over them.
namespace SystemToolCommands {
std::vector<Command> commands(SystemTools &tools);
}

} // namespace SimDesktop
