#pragma once

#include "SimDesktop/Client/ClientConnection.h"

#include <string>
#include <vector>

namespace SimDesktop {

// This application's part of the menu bar: its status items and the titles of its main menu.
// Changes are sent without waiting: the answers only confirm, and the connection's order keeps
// every change in sequence.
class MenuBarClient {
public:
    explicit MenuBarClient(ClientConnection &connection) : connection_(connection) {}
    MenuBarClient(const MenuBarClient &) = delete;
    MenuBarClient &operator=(const MenuBarClient &) = delete;

    ClientConnection &connection() const { return connection_; }

    // {itemId, frame} of the new status item.
    nlohmann::json createStatusItem(double length);
    void updateStatusItem(std::uint32_t itemId, const nlohmann::json &changes);
    void removeStatusItem(std::uint32_t itemId);
    void setMainMenuTitles(const std::vector<std::string> &titles);

private:
    ClientConnection &connection_;
};

} // namespace SimDesktop
