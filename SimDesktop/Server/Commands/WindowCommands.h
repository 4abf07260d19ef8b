#pragma once

#include "SimDesktop/Server/Commands/Command.h"

#include <vector>

namespace SimDesktop {

class Windows;

// The harness's hooks over the windows: changes made as the user, the window list's and
// Accessibility's faults and policies, and the scripted answers of panels and alerts.
namespace WindowCommands {
std::vector<Command> commands(Windows &windows);
}

} // namespace SimDesktop
