#pragma once

#include "Platform/WindowList.h"

#include <nlohmann/json.hpp>

#include <functional>

namespace SimDesktop {
class WindowsClient;
} // namespace SimDesktop

namespace Platform::Simulated {

// The window list of the simulated desktop: one request per query, answered from the server's
// records (cheap enough for a tap callback).
class ClientWindowList : public WindowList {
public:
    explicit ClientWindowList(SimDesktop::WindowsClient &windows) : windows_(windows) {}

    std::optional<std::vector<WindowInfo>> onScreenWindows(bool excludeDesktopElements) override;
    std::optional<std::vector<WindowInfo>> window(std::uint32_t number) override;
    std::optional<std::vector<WindowInfo>> attachedSheet(std::uint32_t number) override;

    // Decodes one wire entry; a malformed entry gives none.
    static std::optional<WindowInfo> decode(const nlohmann::json &entry);

private:
    std::optional<std::vector<WindowInfo>>
    query(const std::function<nlohmann::json(SimDesktop::WindowsClient &)> &ask);

    SimDesktop::WindowsClient &windows_;
};

} // namespace Platform::Simulated
