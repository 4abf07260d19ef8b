#include "Domvel/ActionCategory.h"

#include <algorithm>

namespace Domvel {

namespace {

// Indexed by the case; the order is the picker's order.
constexpr std::array<std::string_view, 5> titles{"按键与导航", "应用与文件", "窗口管理", "桌面与系统",
                                                 "音量与媒体"};

constexpr std::array<ActionCategory, 5> cases{ActionCategory::input, ActionCategory::application,
                                              ActionCategory::window, ActionCategory::system,
                                              ActionCategory::media};

} // namespace

const std::array<ActionCategory, 5> &ActionCategory::allCases() {
    return cases;
}

std::string_view ActionCategory::rawValue() const {
    return titles[static_cast<std::size_t>(value_)];
}

std::optional<ActionCategory> ActionCategory::fromRawValue(std::string_view title) {
    const auto found = std::find(titles.begin(), titles.end(), title);
    if (found == titles.end())
        return std::nullopt;
    return cases[static_cast<std::size_t>(found - titles.begin())];
}

} // namespace Domvel
