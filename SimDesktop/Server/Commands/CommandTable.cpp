/*
 * Stores the commands by area and finds the one whose words form the longest prefix of an argv.
 * Registration uses the same search to detect words already taken. When nothing fits, or there are
 * more arguments than the usage allows, the lookup ends in an exception that names the usages
 * sharing the first word.
 */
#include "SimDesktop/Server/Commands/CommandTable.h"

#include <algorithm>
#include <stdexcept>

namespace SimDesktop {

namespace {

bool begins(const std::vector<std::string> &argv, const std::vector<std::string> &words) {
    return words.size() <= argv.size() && std::equal(words.begin(), words.end(), argv.begin());
}

} // namespace

void CommandTable::add(const std::string &area, std::vector<Command> commands) {
    for (const auto &command : commands) {
        // The new words are looked up as if typed. An identical entry would be the longest
        // possible match, while a shorter one, such as `open` for `open fail`, is no conflict.
        const Command *taken = longestMatch(command.words);
        if (command.words.empty() || (taken && taken->words == command.words))
            throw std::logic_error("control command registered twice: " + command.synopsis());
    }
    areas_.push_back({area, std::move(commands)});
}

const Command *CommandTable::longestMatch(const std::vector<std::string> &argv) const {
    const Command *best = nullptr;
    for (const auto &area : areas_)
        for (const auto &command : area.commands)
            if (begins(argv, command.words) && (!best || command.words.size() > best->words.size()))
                best = &command;
    return best;
}

const Command &CommandTable::find(const std::vector<std::string> &argv) const {
    if (argv.empty())
        throw std::invalid_argument("usage: simdesk <command> …; simdesk help lists them");
    // For an open-ended usage value_or() supplies argv's own size, so the comparison is false.
    // `dock tiles x` has 3 words against a limit of 2 and is refused.
    const Command *command = longestMatch(argv);
    // Arguments past the usage would be ignored: a mistyped command must not half succeed.
    if (!command || argv.size() > command->mostArguments().value_or(argv.size()))
        refuse(argv);
    return *command;
}

void CommandTable::refuse(const std::vector<std::string> &argv) const {
    std::string usages;
    // Calling front() needs non-empty words, which add() enforces, and a non-empty argv, which
    // find() has checked.
    for (const auto &area : areas_)
        for (const auto &command : area.commands)
            if (command.words.front() == argv.front())
                usages += (usages.empty() ? "" : " | ") + command.synopsis();
    if (usages.empty())
        throw std::invalid_argument("unknown command \"" + argv.front() + "\"");
    throw std::invalid_argument("usage: " + usages);
}

std::string CommandTable::help() const {
    std::string out = "usage: simdesk [--session <socket>] <command> …\n";
    for (const auto &area : areas_) {
        out += "\n" + area.name + "\n";
        for (const auto &command : area.commands)
            out += "  " + command.synopsis() + "\n";
    }
    return out;
}

} // namespace SimDesktop
