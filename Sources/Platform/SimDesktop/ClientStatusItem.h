#pragma once

#include "Platform/StatusItem.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <mutex>

namespace SimDesktop {
class MenuBarClient;
} // namespace SimDesktop

namespace Platform::Simulated {

// A status item kept by the desktop server. Requests go out in order on the process's one
// connection without waiting; the server's notices about the item (its frame, clicks) arrive on
// the reader thread through `ClientStatusBar`. An item may outlive its desktop: it then does nothing.
class ClientStatusItem : public StatusItem, public std::enable_shared_from_this<ClientStatusItem> {
public:
    // `menuBar` lives as long as the bar that made the item (an alias of the bar's own pointer).
    ClientStatusItem(std::weak_ptr<SimDesktop::MenuBarClient> menuBar, std::uint32_t id,
                     SystemValues::TopLeftRect frame);
    ~ClientStatusItem() override;

    SystemValues::TopLeftRect frame() const override;
    bool isRemoved() const override;
    bool setImage(const std::string &png, bool isTemplate) override;
    void setAccessibilityLabel(const std::string &label) override;
    void setActionMask(std::uint64_t mask) override;
    void onClick(std::function<void(StatusItemButton, StatusItemPhase)> callback) override;
    void remove() override;

    std::uint32_t id() const { return id_; }
    // From the reader thread.
    void moved(SystemValues::TopLeftRect frame);
    void clicked(StatusItemButton button, StatusItemPhase phase);

private:
    // False once removed.
    bool update(const nlohmann::json &changes);
    bool send(const std::function<void(SimDesktop::MenuBarClient &)> &change);

    std::weak_ptr<SimDesktop::MenuBarClient> menuBar_;
    const std::uint32_t id_;
    mutable std::mutex mutex_;
    SystemValues::TopLeftRect frame_;
    bool removed_ = false;
    std::shared_ptr<std::function<void(StatusItemButton, StatusItemPhase)>> callback_;
};

} // namespace Platform::Simulated
