/*
 * Answers window queries from a scripted list. Both queries draw on one failure countdown.
 */
#include "Platform/Fakes/FakeWindowList.h"

#include <algorithm>

namespace PlatformFakes {

bool FakeWindowList::readFails() {
    ++reads_;
    // Failed reads are counted as reads too: after failNextReads(2), two reads fail and the third
    // succeeds.
    if (failures_ == 0)
        return false;
    --failures_;
    return true;
}

std::optional<std::vector<Platform::WindowInfo>>
FakeWindowList::onScreenWindows(bool excludeDesktopElements) {
    if (readFails())
        return std::nullopt;
    std::vector<Platform::WindowInfo> list;
    for (const auto &w : windows_)
        if (w.onScreen && !(excludeDesktopElements && w.layer <= desktopElementLayer))
            list.push_back(w);
    // Stable, so windows keep their front-to-back order within both groups.
    std::stable_partition(list.begin(), list.end(),
                          [](const Platform::WindowInfo &w) { return w.layer > desktopElementLayer; });
    return list;
}

std::optional<std::vector<Platform::WindowInfo>> FakeWindowList::window(std::uint32_t number) {
    if (readFails())
        return std::nullopt;
    std::vector<Platform::WindowInfo> list;
    // Off-screen windows are found too, and an unknown number gives an empty list rather than
    // nullopt.
    for (const auto &w : windows_)
        if (w.number == number)
            list.push_back(w);
    return list;
}

} // namespace PlatformFakes
