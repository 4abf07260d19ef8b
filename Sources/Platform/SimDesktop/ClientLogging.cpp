#include "Platform/SimDesktop/ClientLogging.h"

#include "SimDesktop/Client/SystemClient.h"

namespace Platform::Simulated {

namespace {
const char *levelName(LogEntry::Level level) {
    switch (level) {
    case LogEntry::Level::debug:
        return "debug";
    case LogEntry::Level::info:
        return "info";
    case LogEntry::Level::defaultLevel:
        return "default";
    case LogEntry::Level::error:
        return "error";
    case LogEntry::Level::fault:
        return "fault";
    }
    return "default";
}
} // namespace

void ClientLogging::write(const LogEntry &entry) {
    try {
        system_.log(entry.subsystem, entry.category, levelName(entry.level), entry.message);
    } catch (...) {
        // A line that cannot be sent is lost; the caller never hears about it.
    }
}

} // namespace Platform::Simulated
