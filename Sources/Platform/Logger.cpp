#include "Platform/Logger.h"

#include "Platform/Desktop.h"

namespace Platform {

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::write(LogEntry::Level level, std::string_view format,
                   std::span<const LogFormat::Argument> args) const {
    try {
        desktop().logging().write({subsystem_, category_, level, LogFormat::format(format, args)});
    } catch (...) {
        // Logging never fails the caller.
    }
}

} // namespace Platform
