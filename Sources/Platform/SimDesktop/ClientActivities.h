#pragma once

#include "Platform/Activities.h"

namespace SimDesktop {
class SystemClient;
} // namespace SimDesktop

namespace Platform::Simulated {

// Activities are only recorded by the desktop; there is nothing to throttle on this system.
class ClientActivities : public Activities {
public:
    explicit ClientActivities(SimDesktop::SystemClient &system) : system_(system) {}
    Token begin(std::uint64_t options, const std::string &reason) override;
    void end(Token token) override;

private:
    SimDesktop::SystemClient &system_;
};

} // namespace Platform::Simulated
