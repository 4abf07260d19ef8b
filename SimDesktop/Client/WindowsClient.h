#pragma once

#include "SimDesktop/Client/ClientConnection.h"

#include <optional>
#include <string>
#include <vector>

namespace SimDesktop {

// Windows of the session: a program's own plain windows, and the window server's list of
// everyone's (as the dictionaries that list gives).
class WindowsClient {
public:
    explicit WindowsClient(ClientConnection &connection) : connection_(connection) {}
    WindowsClient(const WindowsClient &) = delete;
    WindowsClient &operator=(const WindowsClient &) = delete;

    ClientConnection &connection() const { return connection_; }

    std::uint32_t createWindow(const Rect &cgFrame, std::int32_t level = 0, bool clickThrough = false,
                               const std::string &title = {});
    void updateWindow(std::uint32_t windowId, const nlohmann::json &changes);
    void closeWindow(std::uint32_t windowId);
    std::vector<WindowRecord> windows(std::optional<std::int32_t> pid = std::nullopt);

    nlohmann::json onScreenWindowList(bool excludeDesktopElements);
    nlohmann::json windowListEntry(std::uint32_t number);
    nlohmann::json attachedSheetEntry(std::uint32_t number);

private:
    ClientConnection &connection_;
};

} // namespace SimDesktop
