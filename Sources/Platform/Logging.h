#pragma once

#include <string>

namespace Platform {

struct LogEntry {
    enum class Level { debug, info, defaultLevel, error, fault };

    std::string subsystem;
    std::string category;
    Level level = Level::defaultLevel;
    std::string message;
};

// Where log lines go: the desktop's session log. Writing never fails the caller and never touches
// standard output or standard error.
class Logging {
public:
    virtual ~Logging() = default;
    virtual void write(const LogEntry &entry) = 0;
};

} // namespace Platform
