/*
 * Asks the desktop server for window records and decodes them from JSON. The public queries differ
 * in the request they make and share one path for failures and decoding. No value means the
 * request failed or its answer was not an array; an empty list means no usable entry came back.
 */
#include "Platform/SimDesktop/ClientWindowList.h"

#include "SimDesktop/Client/WindowsClient.h"
#include "SimDesktop/Protocol/WindowMessages.h"

namespace Platform::Simulated {

namespace Wire = SimDesktop::WindowWire;

std::optional<WindowInfo> ClientWindowList::decode(const nlohmann::json &e) {
    if (!e.is_object())
        return std::nullopt;
    // Layer, owner and number are required, so a missing one throws and rejects the entry. Names
    // and the on-screen flag may be absent and then take defaults, but a value of the wrong type
    // still throws. Bounds may be absent too, yet once present they need all four numbers.
    try {
        WindowInfo info;
        info.layer = e.at(Wire::Layer).get<std::int32_t>();
        info.ownerPid = e.at(Wire::OwnerPID).get<pid_t>();
        info.number = e.at(Wire::Number).get<std::uint32_t>();
        info.name = e.value(Wire::Name, std::string());
        info.ownerName = e.value(Wire::OwnerName, std::string());
        info.onScreen = e.value(Wire::IsOnscreen, false);
        if (e.contains(Wire::Bounds)) {
            const auto &b = e[Wire::Bounds];
            info.bounds =
                SystemValues::TopLeftRect{b.at("X").get<double>(), b.at("Y").get<double>(),
                                          b.at("Width").get<double>(), b.at("Height").get<double>()};
        }
        return info;
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

std::optional<std::vector<WindowInfo>>
ClientWindowList::query(const std::function<nlohmann::json(SimDesktop::WindowsClient &)> &ask) {
    nlohmann::json answer;
    try {
        answer = ask(windows_);
    } catch (const SimDesktop::ClientError &) {
        return std::nullopt;
    }
    if (!answer.is_array())
        return std::nullopt;
    std::vector<WindowInfo> out;
    // One malformed entry does not spoil the answer: of three entries with one lacking its number,
    // two windows are returned.
    for (const auto &e : answer)
        if (auto info = decode(e))
            out.push_back(std::move(*info));
    return out;
}

std::optional<std::vector<WindowInfo>> ClientWindowList::onScreenWindows(bool excludeDesktopElements) {
    return query([&](SimDesktop::WindowsClient &windows) {
        return windows.onScreenWindowList(excludeDesktopElements);
    });
}

std::optional<std::vector<WindowInfo>> ClientWindowList::window(std::uint32_t number) {
    return query([&](SimDesktop::WindowsClient &windows) { return windows.windowListEntry(number); });
}

std::optional<std::vector<WindowInfo>> ClientWindowList::attachedSheet(std::uint32_t number) {
    return query([&](SimDesktop::WindowsClient &windows) { return windows.attachedSheetEntry(number); });
}

} // namespace Platform::Simulated
