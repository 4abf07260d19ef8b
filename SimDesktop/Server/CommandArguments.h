#pragma once

// Parsing of control-command arguments, shared by every command group of the server. Every failure
// throws std::invalid_argument, which the dispatcher turns into the command's error reply.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktop::CommandArguments {

using Args = std::vector<std::string>;

[[noreturn]] void usage(const std::string &text);
// The i-th argument, or a usage error naming `text`.
const std::string &at(const Args &a, std::size_t i, const char *text);
// The whole text as a number; base 0 also reads 0x… hexadecimal (flags, usages).
long number(const std::string &s, int base = 10);
std::uint64_t unsignedNumber(const std::string &s);
double real(const std::string &s);
bool hasFlag(const Args &a, const std::string &flag);
// The value after `name`, if both are there.
std::optional<std::string> option(const Args &a, const std::string &name);

} // namespace SimDesktop::CommandArguments
