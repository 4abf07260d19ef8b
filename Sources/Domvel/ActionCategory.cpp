/*
 * Ties each picker group to its Chinese title and back through one table, whose row order is also
 * the order in which the groups are listed.
 */
#include "Domvel/ActionCategory.h"

namespace Domvel {

namespace {

struct ActionCategoryEntry {
    ActionCategory value;
    // Rewording a title also changes id() and the text that fromRawValue accepts.
    std::string_view rawValue; // the title
};

// The picker's order.
constexpr Base::EnumTable<ActionCategoryEntry, ActionCategory::caseCount> titles{{
    {ActionCategory::input, "按键与导航"},
    {ActionCategory::application, "应用与文件"},
    {ActionCategory::window, "窗口管理"},
    {ActionCategory::system, "桌面与系统"},
    {ActionCategory::media, "音量与媒体"},
}};

} // namespace

const std::array<ActionCategory, ActionCategory::caseCount> &ActionCategory::allCases() {
    return titles.cases();
}

std::string_view ActionCategory::rawValue() const {
    return titles[*this].rawValue;
}

std::optional<ActionCategory> ActionCategory::fromRawValue(std::string_view title) {
    return titles.find(title);
}

} // namespace Domvel
