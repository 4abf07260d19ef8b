/*
 * Front end for logging: the templates turn each call's arguments into an array of variants on the
 * stack, and the non-template `write` formats and delivers it. The span passed to `write` is valid
 * only during that call.
 */
#pragma once

#include "Platform/LogFormat.h"
#include "Platform/Logging.h"

#include <array>
#include <string>
#include <type_traits>

namespace Platform {

// A log with a subsystem (the bundle identifier) and a category, as in
// `Logger(desktop.logging(), "…", "keyboard-tap").log("event=tapDisabled type=%{public}u", type)`.
class Logger {
public:
    Logger(Logging &logging, std::string subsystem, std::string category);

    template <class... Args> void log(std::string_view format, const Args &...args) const {
        const std::array<LogFormat::Argument, sizeof...(Args)> arguments{argument(args)...};
        write(LogEntry::Level::defaultLevel, format, arguments);
    }
    template <class... Args> void debug(std::string_view format, const Args &...args) const {
        const std::array<LogFormat::Argument, sizeof...(Args)> arguments{argument(args)...};
        write(LogEntry::Level::debug, format, arguments);
    }

private:
    // `bool` is tested first because it is also an unsigned integral type and would otherwise
    // print as 1 instead of "true". Enums are stored as their number, and the last branch needs a
    // type from which `std::string` can be constructed.
    template <class T> static LogFormat::Argument argument(const T &value) {
        if constexpr (std::is_same_v<T, bool>)
            return value;
        else if constexpr (std::is_floating_point_v<T>)
            return static_cast<double>(value);
        else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
            return static_cast<std::int64_t>(value);
        else if constexpr (std::is_integral_v<T>)
            return static_cast<std::uint64_t>(value);
        else if constexpr (std::is_enum_v<T>)
            return static_cast<std::int64_t>(value);
        else
            return std::string(value);
    }
    void write(LogEntry::Level level, std::string_view format,
               std::span<const LogFormat::Argument> args) const;

    // Held by reference, so the sink must outlive the logger.
    Logging &logging_;
    std::string subsystem_;
    std::string category_;
};

} // namespace Platform
