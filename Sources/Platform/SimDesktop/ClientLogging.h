#pragma once

#include "Platform/Logging.h"

namespace SimDesktop {
class SystemClient;
} // namespace SimDesktop

namespace Platform::Simulated {

// Log lines go to the desktop's session log; nothing is written to standard output or error.
class ClientLogging : public Logging {
public:
    explicit ClientLogging(SimDesktop::SystemClient &system) : system_(system) {}
    void write(const LogEntry &entry) override;

private:
    SimDesktop::SystemClient &system_;
};

} // namespace Platform::Simulated
