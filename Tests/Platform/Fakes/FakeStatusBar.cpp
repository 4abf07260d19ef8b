/*
 * Simulates the menu bar and the Dock tile for tests. Setters change state at once, while clicks
 * are queued on the desktop and reach callbacks when that queue runs. What a queued click finds is
 * therefore decided at delivery, not when it was made. The bar holds its items weakly: an item
 * leaves the layout when its last owner drops it or when it is removed.
 */
#include "Platform/Fakes/FakeStatusBar.h"

#include "Platform/Fakes/FakeDesktop.h"

#include "SimDesktop/Protocol/StatusBarMessages.h"

namespace PlatformFakes {

using Platform::StatusItemButton;
using Platform::StatusItemPhase;

SystemValues::TopLeftRect FakeStatusItem::frame() const {
    return removed_ ? SystemValues::TopLeftRect{} : bar_.frameOf(*this);
}

bool FakeStatusItem::setImage(const std::string &png, bool isTemplate) {
    // An empty string passes and clears the image; a refused one leaves the previous image in
    // place.
    if (removed_ || (!png.empty() && !SimDesktop::StatusBarWire::looksLikePng(png)))
        return false;
    image_ = png;
    isTemplate_ = isTemplate;
    return true;
}

void FakeStatusItem::remove() {
    removed_ = true;
    // Clicks already in the queue look at the callback when they run, so clearing it silences them
    // too.
    callback_ = nullptr;
}

void FakeStatusItem::click(StatusItemButton button, std::optional<StatusItemPhase> phase) {
    const bool right = button == StatusItemButton::right;
    for (auto p : {StatusItemPhase::down, StatusItemPhase::up}) {
        if (phase && *phase != p)
            continue;
        // With the default mask, which has the two mouse-up bits, a full click queues just the up
        // phase.
        if (!(actionMask_ & SimDesktop::StatusBarWire::maskBit(right, p == StatusItemPhase::up)))
            continue;
        std::weak_ptr<FakeStatusItem> weak = weak_from_this();
        bar_.desktop_.enqueue([weak, button, p] {
            if (auto self = weak.lock(); self && self->callback_)
                self->callback_(button, p);
        });
    }
}

std::shared_ptr<Platform::StatusItem> FakeStatusBar::createItem(double length) {
    auto item = std::make_shared<FakeStatusItem>(*this, length);
    items_.push_back(item);
    return item;
}

std::vector<std::shared_ptr<FakeStatusItem>> FakeStatusBar::items() const {
    std::vector<std::shared_ptr<FakeStatusItem>> live;
    for (const auto &weak : items_)
        if (auto item = weak.lock(); item && !item->isRemoved())
            live.push_back(item);
    return live;
}

SystemValues::TopLeftRect FakeStatusBar::frameOf(const FakeStatusItem &item) const {
    // With the default strip, a square item created first takes x = 1440 - 8 - 25 = 1407, and a
    // second one of length 40 takes 1367.
    double right = stripWidth - 8;
    for (const auto &live : items()) {
        const double width = live->length() == squareLength ? stripHeight : live->length();
        right -= width;
        if (live.get() == &item)
            return {right, 0, width, stripHeight};
    }
    return {};
}

Platform::Subscription
FakeStatusBar::observeMainMenuClicks(std::function<void(int, SystemValues::Point)> callback) {
    const int id = nextObserver_++;
    observers_[id] = std::move(callback);
    return Platform::Subscription([this, id] { observers_.erase(id); });
}

void FakeStatusBar::clickTitle(int index, SystemValues::Point location) {
    desktop_.enqueue([this, index, location] {
        // Iterates over a copy because a callback may unsubscribe; the count check then skips
        // observers removed earlier in the same round.
        for (const auto &[id, callback] : std::map(observers_))
            if (observers_.count(id))
                callback(index, location);
    });
}

Platform::Subscription FakeDockTile::observeReopen(std::function<void(bool)> callback) {
    const int id = nextObserver_++;
    observers_[id] = std::move(callback);
    return Platform::Subscription([this, id] { observers_.erase(id); });
}

bool FakeDockTile::setImage(const std::string &png) {
    images_.push_back(png);
    return true;
}

void FakeDockTile::click(bool hasVisibleWindows) {
    desktop_.enqueue([this, hasVisibleWindows] {
        for (const auto &[id, callback] : std::map(observers_))
            if (observers_.count(id))
                callback(hasVisibleWindows);
    });
}

} // namespace PlatformFakes
