/*
 * Formats a message and hands it to the sink as one entry; formatting sits inside the `try`, so
 * its exceptions are swallowed like the sink's own.
 */
#include "Platform/Logger.h"

namespace Platform {

Logger::Logger(Logging &logging, std::string subsystem, std::string category)
    : logging_(logging), subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::write(LogEntry::Level level, std::string_view format,
                   std::span<const LogFormat::Argument> args) const {
    try {
        logging_.write({subsystem_, category_, level, LogFormat::format(format, args)});
    } catch (...) {
        // Logging never fails the caller.
    }
}

} // namespace Platform
