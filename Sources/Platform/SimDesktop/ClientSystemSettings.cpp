/*
 * Answers questions about system settings by asking the desktop server and picking one value out
 * of the reply. Each query runs through a shared helper that substitutes a fallback when the
 * request fails or the reply cannot be read.
 */
#include "Platform/SimDesktop/ClientSystemSettings.h"

#include "SimDesktop/Client/NotificationsClient.h"
#include "SimDesktop/Client/SystemClient.h"

namespace Platform::Simulated {

namespace {

// The fallback also fixes the result type, so an answer is converted to it. With 0.5 as fallback,
// a failed request for the double-click interval yields 0.5.
template <class T, class F> T askOr(T fallback, F &&ask) {
    try {
        return ask();
    } catch (const SimDesktop::ClientError &) {
        return fallback;
    } catch (const nlohmann::json::exception &) {
        return fallback;
    }
}

} // namespace

OperatingSystemVersion ClientSystemSettings::operatingSystemVersion() {
    return askOr(OperatingSystemVersion{15, 0, 0}, [&] {
        const auto v = system_.osVersion();
        return OperatingSystemVersion{v.major, v.minor, v.patch};
    });
}

double ClientSystemSettings::doubleClickInterval() {
    return askOr(0.5, [&] { return system_.settings().doubleClickInterval; });
}

std::vector<std::string> ClientSystemSettings::preferredLanguages() {
    return askOr(std::vector<std::string>{}, [&] { return system_.settings().preferredLanguages; });
}

bool ClientSystemSettings::reduceMotion() {
    return askOr(false, [&] { return system_.settings().reduceMotion; });
}

bool ClientSystemSettings::darkAppearance() {
    return askOr(false, [&] { return system_.settings().appearance == "dark"; });
}

bool ClientSystemSettings::voiceOverRunning() {
    return askOr(false, [&] { return system_.settings().voiceOver; });
}

std::optional<bool> ClientSystemSettings::screenIsLocked() {
    return askOr(std::optional<bool>{}, [&]() -> std::optional<bool> {
        const auto dictionary = notifications_.sessionDictionary();
        const auto it = dictionary.find("CGSSessionScreenIsLocked");
        // A missing or non-boolean entry gives no value, which keeps an unknown lock state
        // distinct from a session reported as unlocked.
        if (it == dictionary.end() || !it->is_boolean())
            return std::nullopt;
        return it->get<bool>();
    });
}

} // namespace Platform::Simulated
