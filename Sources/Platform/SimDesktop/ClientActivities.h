#pragma once

#include "Platform/Activities.h"

namespace Platform::Simulated {

class DesktopClient;

// Activities are only recorded by the desktop; there is nothing to throttle on this system.
class ClientActivities : public Activities {
public:
    explicit ClientActivities(DesktopClient &desktop) : desktop_(desktop) {}
    Token begin(std::uint64_t options, const std::string &reason) override;
    void end(Token token) override;

private:
    DesktopClient &desktop_;
};

} // namespace Platform::Simulated
