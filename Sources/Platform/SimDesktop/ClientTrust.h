#pragma once

#include "Platform/Trust.h"

namespace Platform::Simulated {

class DesktopClient;

class ClientTrust : public Trust {
public:
    explicit ClientTrust(DesktopClient &desktop) : desktop_(desktop) {}
    bool isProcessTrusted() override { return isProcessTrustedWithPrompt(false); }
    bool isProcessTrustedWithPrompt(bool prompt) override;

private:
    DesktopClient &desktop_;
};

} // namespace Platform::Simulated
