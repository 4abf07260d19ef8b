#pragma once

#include "Platform/MainQueueObservers.h"
#include "Platform/StatusBar.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace SimDesktop {
class MenuBarClient;
} // namespace SimDesktop

namespace Platform::Simulated {

class ClientStatusItem;

// The menu bar as the desktop server keeps it: items are created with one short round trip (the
// answer holds the item's number and frame); everything else is sent without waiting.
class ClientStatusBar : public StatusBar, public std::enable_shared_from_this<ClientStatusBar> {
public:
    explicit ClientStatusBar(SimDesktop::MenuBarClient &menuBar) : menuBar_(menuBar) {}

    std::shared_ptr<StatusItem> createItem(double length) override;
    void setMainMenuTitles(const std::vector<std::string> &titles) override;
    Subscription
    observeMainMenuClicks(std::function<void(int index, SystemValues::Point location)> callback) override;

    // A menu-bar notice from the reader thread; false when `name` is none of them.
    bool received(const std::string &name, const nlohmann::json &body);

private:
    std::shared_ptr<ClientStatusItem> item(std::uint32_t id);

    SimDesktop::MenuBarClient &menuBar_;
    std::mutex mutex_;
    std::map<std::uint32_t, std::weak_ptr<ClientStatusItem>> items_;
    MainQueueObservers<int, SystemValues::Point> observers_;
};

} // namespace Platform::Simulated
