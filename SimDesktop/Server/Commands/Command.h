#pragma once

#include "SimDesktop/Server/Loop/Connection.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktop {

// Who may run a control command besides the control role on the control socket.
enum class Access {
    Control,      // changes the session: the control socket only
    ReadOnly,     // only reads state: every connection
    Tools,        // the system tools' stand-ins ask it for themselves (tool role)
    Apps,         // frameworks ask it for their own process (app role)
    AppsAndTools, // both
};

// One invocation: the whole argv (the command's words first) and where the answer goes.
struct CommandCall {
    Connection &connection;
    std::uint32_t requestId;
    const std::vector<std::string> &argv;
};

// One control command of the session: its words, who may run it, its arguments as help shows
// them, and what it does. An empty usage means the command takes no arguments.
struct Command {
    using Handler = std::function<std::optional<nlohmann::json>(const CommandCall &)>;

    std::vector<std::string> words;
    std::string usage;
    Access access = Access::Control;
    Handler run;

    bool readOnly() const { return access == Access::ReadOnly; }
    bool permits(const Connection &c) const;
    std::string synopsis() const; // words and usage, as typed
    // The longest argv the usage allows (every word of it one argument); none for a list ("…").
    std::optional<std::size_t> mostArguments() const;
};

} // namespace SimDesktop
