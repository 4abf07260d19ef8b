/*
 * Decides from a command's access level which connections may run it, and derives its help line
 * and longest accepted argv from its words and usage.
 */
#include "SimDesktop/Server/Commands/Command.h"

#include <sstream>

namespace SimDesktop {

bool Command::permits(const Connection &c) const {
    using Role = Connection::Role;
    // Both conditions are needed: a control-role connection on another socket goes on to the
    // switch, where only ReadOnly admits it.
    if (c.onControlSocket && c.role == Role::Control)
        return true;
    switch (access) {
    case Access::ReadOnly:
        return true;
    case Access::Tools:
        return c.role == Role::Tool;
    case Access::Apps:
        return c.role == Role::App;
    case Access::AppsAndTools:
        return c.role == Role::App || c.role == Role::Tool;
    case Access::Control:
        break;
    }
    return false;
}

std::string Command::synopsis() const {
    std::string out;
    for (const auto &w : words)
        out += (out.empty() ? "" : " ") + w;
    return usage.empty() ? out : out + " " + usage;
}

std::optional<std::size_t> Command::mostArguments() const {
    if (usage.find("…") != std::string::npos || usage.find("...") != std::string::npos)
        return std::nullopt;
    std::istringstream tokens(usage);
    std::size_t count = 0;
    for (std::string token; tokens >> token;)
        ++count;
    // Spaces inside a placeholder count too: launch's usage splits into five tokens, so its limit
    // is 6.
    return words.size() + count;
}

} // namespace SimDesktop
