#pragma once

#include "Platform/MainQueueObservers.h"
#include "Platform/StatusBar.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace SimDesktop {
class Client;
}

namespace Platform::Simulated {

class ClientStatusItem;
class DesktopClient;

// The menu bar as the desktop server keeps it: items are created with one short round trip (the
// answer holds the item's number and frame); everything else is sent without waiting.
class ClientStatusBar : public StatusBar, public std::enable_shared_from_this<ClientStatusBar> {
public:
    explicit ClientStatusBar(DesktopClient &desktop) : desktop_(desktop) {}

    std::shared_ptr<StatusItem> createItem(double length) override;
    void setMainMenuTitles(const std::vector<std::string> &titles) override;
    Subscription
    observeMainMenuClicks(std::function<void(int index, SystemValues::Point location)> callback) override;

    // Makes one change through the connection (the client's calls send without waiting for the
    // answer); false when the desktop cannot be reached.
    bool send(const std::function<void(SimDesktop::Client &)> &change);
    // A menu-bar notice from the reader thread; false when `name` is none of them.
    bool received(const std::string &name, const nlohmann::json &body);

private:
    std::shared_ptr<ClientStatusItem> item(std::uint32_t id);

    DesktopClient &desktop_;
    std::mutex mutex_;
    std::map<std::uint32_t, std::weak_ptr<ClientStatusItem>> items_;
    MainQueueObservers<int, SystemValues::Point> observers_;
};

} // namespace Platform::Simulated
