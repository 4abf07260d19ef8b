/*
 * Answers whether the process is trusted by asking through the system client; the plain query is
 * the prompting one with its prompt off.
 */
#pragma once

#include "Platform/Trust.h"

namespace SimDesktop {
class SystemClient;
} // namespace SimDesktop

namespace Platform::Simulated {

class ClientTrust : public Trust {
public:
    explicit ClientTrust(SimDesktop::SystemClient &system) : system_(system) {}
    bool isProcessTrusted() override { return isProcessTrustedWithPrompt(false); }
    bool isProcessTrustedWithPrompt(bool prompt) override;

private:
    SimDesktop::SystemClient &system_;
};

} // namespace Platform::Simulated
