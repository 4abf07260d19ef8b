#pragma once

#include "Platform/DockTile.h"
#include "Platform/StatusBar.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace PlatformFakes {

class FakeDesktop;
class FakeStatusBar;

// A status item as the fake menu bar keeps it; the test reads what the code under test set and
// clicks it. Clicks wait in the desktop's FIFO until `settle()`.
class FakeStatusItem : public Platform::StatusItem, public std::enable_shared_from_this<FakeStatusItem> {
public:
    FakeStatusItem(FakeStatusBar &bar, double length) : bar_(bar), length_(length) {}
    ~FakeStatusItem() override { remove(); }

    SystemValues::TopLeftRect frame() const override;
    bool isRemoved() const override { return removed_; }
    bool setImage(const std::string &png, bool isTemplate) override;
    void setAccessibilityLabel(const std::string &label) override {
        if (!removed_)
            label_ = label;
    }
    void setActionMask(std::uint64_t mask) override {
        if (!removed_)
            actionMask_ = mask;
    }
    void
    onClick(std::function<void(Platform::StatusItemButton, Platform::StatusItemPhase)> callback) override {
        callback_ = std::move(callback);
    }
    void remove() override;

    // ---- the test's side ----
    const std::string &image() const { return image_; }
    bool isTemplate() const { return isTemplate_; }
    const std::string &label() const { return label_; }
    double length() const { return length_; }
    // Queues the phases of a click that the action mask selects (both when `phase` is empty).
    void click(Platform::StatusItemButton button,
               std::optional<Platform::StatusItemPhase> phase = std::nullopt);

private:
    FakeStatusBar &bar_;
    double length_;
    bool removed_ = false;
    std::string image_;
    bool isTemplate_ = false;
    std::string label_;
    std::uint64_t actionMask_ = StatusItem::leftMouseUp | StatusItem::rightMouseUp;
    std::function<void(Platform::StatusItemButton, Platform::StatusItemPhase)> callback_;
};

// The menu bar of a 1440-point-wide primary display with a 25-point strip, laid out as the
// desktop does: right-aligned 8 points from the edge, the newest item leftmost.
class FakeStatusBar : public Platform::StatusBar {
public:
    explicit FakeStatusBar(FakeDesktop &desktop) : desktop_(desktop) {}

    std::shared_ptr<Platform::StatusItem> createItem(double length) override;
    void setMainMenuTitles(const std::vector<std::string> &titles) override { titles_ = titles; }
    Platform::Subscription
    observeMainMenuClicks(std::function<void(int, SystemValues::Point)> callback) override;

    // ---- the test's side ----
    // Live items, in creation order (rightmost first).
    std::vector<std::shared_ptr<FakeStatusItem>> items() const;
    const std::vector<std::string> &mainMenuTitles() const { return titles_; }
    // Queues a click on a menu title.
    void clickTitle(int index, SystemValues::Point location);
    double stripWidth = 1440;
    double stripHeight = 25;

private:
    friend class FakeStatusItem;
    SystemValues::TopLeftRect frameOf(const FakeStatusItem &item) const;

    FakeDesktop &desktop_;
    std::vector<std::weak_ptr<FakeStatusItem>> items_;
    std::vector<std::string> titles_;
    std::map<int, std::function<void(int, SystemValues::Point)>> observers_;
    int nextObserver_ = 0;
};

// This application's Dock tile; `click` queues a reopen request.
class FakeDockTile : public Platform::DockTile {
public:
    explicit FakeDockTile(FakeDesktop &desktop) : desktop_(desktop) {}

    Platform::Subscription observeReopen(std::function<void(bool)> callback) override;
    // Recorded in order; every PNG is taken.
    bool setImage(const std::string &png) override;
    const std::vector<std::string> &images() const { return images_; }
    void click(bool hasVisibleWindows);

private:
    FakeDesktop &desktop_;
    std::map<int, std::function<void(bool)>> observers_;
    int nextObserver_ = 0;
    std::vector<std::string> images_;
};

} // namespace PlatformFakes
