/*
 * Represents one status item by sending its changes to the desktop server and keeping the last
 * known frame, the removed flag and the click callback locally under a mutex. Outgoing changes
 * share one path that refuses them once the item is removed or its bar is gone. Incoming clicks
 * are queued to main, where the callback is looked up and called.
 */
#include "Platform/SimDesktop/ClientStatusItem.h"

#include "Platform/RunLoop.h"

#include "SimDesktop/Client/ClientError.h"
#include "SimDesktop/Client/MenuBarClient.h"
#include "SimDesktop/Protocol/StatusBarMessages.h"

namespace Platform::Simulated {

ClientStatusItem::ClientStatusItem(std::weak_ptr<SimDesktop::MenuBarClient> menuBar, std::uint32_t id,
                                   SystemValues::TopLeftRect frame)
    : menuBar_(std::move(menuBar)), id_(id), frame_(frame) {}

ClientStatusItem::~ClientStatusItem() {
    remove();
}

SystemValues::TopLeftRect ClientStatusItem::frame() const {
    std::lock_guard lock(mutex_);
    // After removal the stored frame is ignored, so a late move notice does not show through.
    return removed_ ? SystemValues::TopLeftRect{} : frame_;
}

bool ClientStatusItem::isRemoved() const {
    std::lock_guard lock(mutex_);
    return removed_;
}

bool ClientStatusItem::update(const nlohmann::json &changes) {
    return send([&](SimDesktop::MenuBarClient &menuBar) { menuBar.updateStatusItem(id_, changes); });
}

bool ClientStatusItem::send(const std::function<void(SimDesktop::MenuBarClient &)> &change) {
    {
        // The lock covers just the check and is released before the request goes out, so the
        // reader thread can still record a move meanwhile.
        std::lock_guard lock(mutex_);
        if (removed_)
            return false;
    }
    auto menuBar = menuBar_.lock();
    if (!menuBar)
        return false;
    try {
        change(*menuBar);
    } catch (const SimDesktop::ClientError &) {
        return false;
    }
    return true;
}

bool ClientStatusItem::setImage(const std::string &png, bool isTemplate) {
    if (!png.empty() && !SimDesktop::StatusBarWire::looksLikePng(png))
        return false;
    // Empty bytes become an explicit null under the image key, while other bytes travel as JSON
    // binary, since they are not valid text.
    nlohmann::json image = png.empty()
                               ? nlohmann::json(nullptr)
                               : nlohmann::json::binary(std::vector<std::uint8_t>(png.begin(), png.end()));
    return update({{"image", std::move(image)}, {"template", isTemplate}});
}

void ClientStatusItem::setAccessibilityLabel(const std::string &label) {
    update({{"label", label}});
}

void ClientStatusItem::setActionMask(std::uint64_t mask) {
    update({{"actionMask", mask}});
}

void ClientStatusItem::onClick(std::function<void(StatusItemButton, StatusItemPhase)> callback) {
    std::lock_guard lock(mutex_);
    // Held through a shared pointer so that a delivery in progress keeps its own reference:
    // replacing or clearing the callback while it runs does not destroy it underneath.
    callback_ =
        callback
            ? std::make_shared<std::function<void(StatusItemButton, StatusItemPhase)>>(std::move(callback))
            : nullptr;
}

void ClientStatusItem::remove() {
    // Sent before the flag is set, because send refuses a removed item. The destructor also comes
    // through here, and after an explicit removal it therefore sends nothing more.
    send([&](SimDesktop::MenuBarClient &menuBar) { menuBar.removeStatusItem(id_); });
    std::lock_guard lock(mutex_);
    removed_ = true;
    callback_.reset();
}

void ClientStatusItem::moved(SystemValues::TopLeftRect frame) {
    std::lock_guard lock(mutex_);
    frame_ = frame;
}

void ClientStatusItem::clicked(StatusItemButton button, StatusItemPhase phase) {
    // A weak reference, so a queued click does not prolong the item's life; if the item is gone by
    // delivery, nothing is called.
    std::weak_ptr<ClientStatusItem> weak = weak_from_this();
    RunLoop::performOnMain([weak, button, phase] {
        auto self = weak.lock();
        if (!self)
            return;
        std::shared_ptr<std::function<void(StatusItemButton, StatusItemPhase)>> callback;
        {
            std::lock_guard lock(self->mutex_);
            callback = self->callback_;
        }
        // Read at delivery, so a click that was queued before `remove` calls nothing.
        if (callback)
            (*callback)(button, phase);
    });
}

} // namespace Platform::Simulated
