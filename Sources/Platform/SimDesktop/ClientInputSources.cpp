/*
 * Answers input-source questions by asking the desktop, and turns a failed connection into a plain
 * answer: no layout, or secure input off. Secure input is counted locally, so nested holds cost no
 * further requests.
 */
#include "Platform/SimDesktop/ClientInputSources.h"

#include "Platform/SimDesktop/ClientKeyboardLayout.h"

#include "SimDesktop/Client/SystemClient.h"

namespace Platform::Simulated {

using SimDesktop::ClientError;

std::shared_ptr<const SystemValues::KeyTranslator> ClientInputSources::currentKeyboardLayout() {
    try {
        const auto layout = system_.currentLayout();
        // Callers get null for a layout that is not marked as ASCII capable, just as when the
        // desktop does not answer.
        if (!layout.is_object() || !layout.value("asciiCapable", false))
            return nullptr;
        std::string identifier = layout.value("id", std::string());
        return std::make_shared<ClientKeyboardLayout>(system_, std::move(identifier));
    } catch (const ClientError &) {
        return nullptr;
    } catch (const nlohmann::json::exception &) {
        return nullptr;
    }
}

bool ClientInputSources::isSecureEventInputEnabled() {
    try {
        return system_.secureInputEnabled();
    } catch (const ClientError &) {
        return false;
    }
}

// Holds nest within the process; the desktop hears about the first and the last.
void ClientInputSources::enableSecureEventInput() {
    std::lock_guard lock(mutex_);
    // The lock spans the request, so on and off reach the desktop in the order of the count. Two
    // enables and two disables send only at 0 to 1 and at 1 to 0.
    if (holds_++ == 0) {
        try {
            system_.setSecureInput(true);
        } catch (const ClientError &) {
        }
    }
}

void ClientInputSources::disableSecureEventInput() {
    std::lock_guard lock(mutex_);
    // An unmatched release is ignored; a count of -1 would keep the next enable from being sent.
    if (holds_ == 0)
        return;
    if (--holds_ == 0) {
        try {
            system_.setSecureInput(false);
        } catch (const ClientError &) {
        }
    }
}

} // namespace Platform::Simulated
