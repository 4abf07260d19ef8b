#pragma once

// Parsing of control-command arguments, shared by every command group of the server. Every failure
// throws std::invalid_argument, which the dispatcher turns into the command's error reply.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktop::CommandArguments {

// The answer of a command that has nothing to report but that it ran.
inline const nlohmann::json Ok = {{"ok", true}};

using Args = std::vector<std::string>;

// The bounds every count and duration a command takes is held to (documented with the commands).
namespace Bounds {
inline constexpr std::int64_t Steps = 1000;    // events one command injects (repeats, scroll steps)
inline constexpr std::int64_t Hooks = 1000000; // times a failure hook is armed for
inline constexpr std::int64_t DelayMs = 60000; // a delay or hold, in milliseconds
inline constexpr double Coordinate = 1e6;      // |x| and |y| of a point, in points
inline constexpr double Extent = 16384;        // a window's or display's width and height, in points
} // namespace Bounds

[[noreturn]] void usage(const std::string &text);
// The i-th argument, or a usage error naming `text`.
const std::string &at(const Args &a, std::size_t i, const char *text);
// The whole text as a number, NaN and infinities included (contacts the multitouch stand-in sends
// on purpose).
double real(const std::string &s);
// The whole text as a decimal integer (0x… hexadecimal too, never octal) within [min, max], or an
// error naming `name` and the range. No blanks, no "+".
std::int64_t integer(const std::string &s, const char *name, std::int64_t min, std::int64_t max);
// The whole text as an unsigned 64-bit integer (0x… hexadecimal too: flags, identifiers, codes), or an
// error naming `name`.
std::uint64_t unsignedInteger(const std::string &s, const char *name);
// The range of a 32-bit signed value (states, statuses, indexes, levels).
inline constexpr std::int64_t Int32Min = INT32_MIN;
inline constexpr std::int64_t Int32Max = INT32_MAX;
// A finite number within [min, max], or an error naming `name` and the range.
double real(const std::string &s, const char *name, double min, double max);
// A coordinate within ±Bounds::Coordinate.
double coordinate(const std::string &s, const char *name);
// An optional trailing count: absent gives `fallback`; otherwise 0…Bounds::Hooks.
int hookCount(const Args &a, std::size_t i, int fallback = 1);
// An optional trailing count of a hook that may also hold "always" (-1): absent gives 1.
int countOrAlways(const Args &a, std::size_t i);
bool hasFlag(const Args &a, const std::string &flag);
// The value after `name`, if both are there.
std::optional<std::string> option(const Args &a, const std::string &name);

} // namespace SimDesktop::CommandArguments
