#pragma once

#include "Platform/Displays.h"

#include <functional>
#include <map>
#include <memory>

namespace PlatformFakes {

class FakeDesktop;

// The arrangement and the pointer as the test sets them. Default: one built-in 1440 × 900 display
// at scale 1 with a 25-pt menu bar and a 64-pt bottom Dock.
class FakeDisplays : public Platform::Displays {
public:
    explicit FakeDisplays(FakeDesktop &desktop);

    std::vector<Platform::Display> displays() override { return displays_; }
    std::optional<Platform::Display> mainDisplay() override;
    std::optional<SystemValues::Point> pointerLocation() override { return pointer_; }
    Platform::Subscription observeChanges(std::function<void()> callback) override;

    // Replaces the arrangement and notifies observers (on the next settle).
    void setDisplays(std::vector<Platform::Display> displays);
    void setPointer(SystemValues::Point pointer) { pointer_ = pointer; }
    SystemValues::Point pointer() const { return pointer_; }
    // The display of the key window; the primary when unset.
    void setMainDisplayIndex(std::size_t index) { mainIndex_ = index; }

    static Platform::Display builtIn1440x900();

private:
    FakeDesktop &desktop_;
    std::vector<Platform::Display> displays_;
    std::size_t mainIndex_ = 0;
    SystemValues::Point pointer_{720, 450};
    std::shared_ptr<std::map<int, std::function<void()>>> observers_;
    int nextObserver_ = 0;
};

} // namespace PlatformFakes
