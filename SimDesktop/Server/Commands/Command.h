#pragma once

#include "SimDesktop/Server/Loop/Connection.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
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

// One component's commands as rows: each row's handler reads the arguments and calls the
// component's typed operations, so a command is matched once, by the table, and no component sees
// argv.
template <class Component> struct CommandRow {
    std::vector<std::string> words;
    std::string usage;
    Access access = Access::Control;
    nlohmann::json (*run)(Component &, const CommandCall &);
};

template <class Component>
std::vector<Command> commandRows(Component &component, std::initializer_list<CommandRow<Component>> rows) {
    std::vector<Command> out;
    for (const auto &row : rows)
        out.push_back(
            {row.words, row.usage, row.access, [&component, run = row.run](const CommandCall &call) {
                 return std::optional(run(component, call));
             }});
    return out;
}

} // namespace SimDesktop
