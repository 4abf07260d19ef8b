#pragma once

#include "SimDesktop/Server/Commands/Command.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <vector>

namespace SimDesktop {

class Connections;
class Accessibility;

// The `ax tree|find|press|get|set` control commands: another application's controls read and
// pressed as an Accessibility client would, for harnesses and people. A control is named by its
// identifier (the first one in the tree) or by the element handle `tree` and `find` print.
// Accessibility errors fail the command with the system's number and name.
class AXCommands {
public:
    AXCommands(Connections &connections, Accessibility &accessibility)
        : connections_(connections), accessibility_(accessibility) {}
    std::vector<Command> commands();

private:
    struct Target {
        pid_t pid = 0;
        std::uint32_t window = 0;
        std::uint64_t node = 0;
    };
    using Reply = std::function<void(const nlohmann::json &)>;

    std::optional<nlohmann::json> tree(const CommandCall &call);
    std::optional<nlohmann::json> find(const CommandCall &call);
    std::optional<nlohmann::json> perform(const CommandCall &call);
    // Resolves `--id X` or `--element H`, then runs `then` (or fails the command).
    void withTarget(const CommandCall &call, std::function<void(const Target &)> then);
    // The command's answer sent later, and its failure.
    Reply answer(const CommandCall &call);
    std::function<void(int code, const std::string &message)> failure(const CommandCall &call);

    Connections &connections_;
    Accessibility &accessibility_;
};

} // namespace SimDesktop
