/*
 * Sends this application's menu bar changes over the shared connection; only creation waits, since
 * its reply carries the id that later updates and removal need.
 */
#include "SimDesktop/Client/MenuBarClient.h"

namespace SimDesktop {

nlohmann::json MenuBarClient::createStatusItem(double length) {
    return connection_.request(Op::StatusItem, {{"action", "create"}, {"length", length}});
}

void MenuBarClient::updateStatusItem(std::uint32_t itemId, const nlohmann::json &changes) {
    nlohmann::json args = changes;
    // Set after the copy, so an "action" or "itemId" inside `changes` cannot redirect the update.
    args["action"] = "update";
    args["itemId"] = itemId;
    connection_.requestConfirmOnly(Op::StatusItem, args);
}

void MenuBarClient::removeStatusItem(std::uint32_t itemId) {
    connection_.requestConfirmOnly(Op::StatusItem, {{"action", "remove"}, {"itemId", itemId}});
}

void MenuBarClient::setMainMenuTitles(const std::vector<std::string> &titles) {
    connection_.requestConfirmOnly(Op::MainMenu, {{"titles", titles}});
}

} // namespace SimDesktop
