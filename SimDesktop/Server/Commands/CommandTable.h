#pragma once

#include "SimDesktop/Server/Commands/Command.h"

#include <string>
#include <vector>

namespace SimDesktop {

// The control commands by area, in the order help lists them. A command is found by the longest
// run of its words at the start of argv, so `trust` and `trust grant` are separate entries.
class CommandTable {
public:
    struct Area {
        std::string name;
        std::vector<Command> commands;
    };

    // Throws std::logic_error when a command's words are already taken.
    void add(const std::string &area, std::vector<Command> commands);
    // Throws std::invalid_argument: the usages of every command that begins with argv's first
    // word when none fits (or one without arguments got some), else "unknown command".
    const Command &find(const std::vector<std::string> &argv) const;
    const std::vector<Area> &areas() const { return areas_; }
    std::string help() const;

private:
    const Command *longestMatch(const std::vector<std::string> &argv) const;
    [[noreturn]] void refuse(const std::vector<std::string> &argv) const;

    std::vector<Area> areas_;
};

} // namespace SimDesktop
