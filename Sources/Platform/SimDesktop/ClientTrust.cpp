#include "Platform/SimDesktop/ClientTrust.h"

#include "Platform/SimDesktop/DesktopClient.h"

#include "SimDesktop/Client/Client.h"

namespace Platform::Simulated {

bool ClientTrust::isProcessTrustedWithPrompt(bool prompt) {
    try {
        return desktop_.client().isTrusted(prompt);
    } catch (const SimDesktop::ClientError &) {
        return false;
    }
}

} // namespace Platform::Simulated
