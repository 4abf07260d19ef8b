#pragma once

#include "Platform/Logging.h"

namespace Platform::Simulated {

class DesktopClient;

// Log lines go to the desktop's session log; nothing is written to standard output or error.
class ClientLogging : public Logging {
public:
    explicit ClientLogging(DesktopClient &desktop) : desktop_(desktop) {}
    void write(const LogEntry &entry) override;

private:
    DesktopClient &desktop_;
};

} // namespace Platform::Simulated
