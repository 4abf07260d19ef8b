/*
 * Asks the desktop client whether this process is trusted; a `ClientError` counts as not trusted.
 */
#include "Platform/ClientTrust.h"

#include "Platform/DesktopClient.h"

#include "SimDesktop/Client/Client.h"

namespace Platform {

bool ClientTrust::isProcessTrustedWithPrompt(bool prompt) {
    try {
        return desktop_.client().isTrusted(prompt);
    } catch (const SimDesktop::ClientError &) {
        return false;
    }
}

} // namespace Platform
