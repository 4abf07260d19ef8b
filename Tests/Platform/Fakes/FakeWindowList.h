#pragma once

#include "Platform/WindowList.h"

#include <vector>

namespace PlatformFakes {

// A scripted window server list. Windows are kept front to back as set; desktop elements (layer
// at or below `desktopElementLayer`) are listed last, as the real list does.
class FakeWindowList : public Platform::WindowList {
public:
    static constexpr std::int32_t desktopElementLayer = -1000;

    std::optional<std::vector<Platform::WindowInfo>> onScreenWindows(bool excludeDesktopElements) override;
    std::optional<std::vector<Platform::WindowInfo>> window(std::uint32_t number) override;

    // ---- scripting ----
    void setWindows(std::vector<Platform::WindowInfo> windows) { windows_ = std::move(windows); }
    std::vector<Platform::WindowInfo> &windows() { return windows_; }
    // The next `count` reads answer nothing (the list could not be read).
    void failNextReads(int count) { failures_ = count; }
    int reads() const { return reads_; }

private:
    bool readFails();

    std::vector<Platform::WindowInfo> windows_;
    int failures_ = 0;
    int reads_ = 0;
};

} // namespace PlatformFakes
