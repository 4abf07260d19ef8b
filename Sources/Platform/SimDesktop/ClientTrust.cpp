/*
 * Asks the desktop whether this process is trusted; a request that fails counts as not trusted.
 */
#include "Platform/SimDesktop/ClientTrust.h"

#include "SimDesktop/Client/SystemClient.h"

namespace Platform::Simulated {

bool ClientTrust::isProcessTrustedWithPrompt(bool prompt) {
    try {
        return system_.isTrusted(prompt);
    } catch (const SimDesktop::ClientError &) {
        return false;
    }
}

} // namespace Platform::Simulated
