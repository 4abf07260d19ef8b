#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace Platform {

// The unified-logging format language the program's messages use: "%{public}s", "%{public}u",
// "%{bool,public}d" (true/false), "%u", "%d", "%ld", "%lu", "%f", "%s" and "%%". Arguments
// convert to what each conversion asks for, so a mismatch prints something sensible instead of
// reading memory.
class LogFormat {
public:
    using Argument = std::variant<std::int64_t, std::uint64_t, double, bool, std::string>;

    static std::string format(std::string_view format, std::span<const Argument> arguments);
};

} // namespace Platform
