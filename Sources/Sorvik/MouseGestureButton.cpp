/*
 * Answers the lookups of the button class from one table that pairs each button with its stored
 * number and its title, so both are changed in a single place.
 */
#include "Sorvik/MouseGestureButton.h"

#include "Base/EnumTable.h"

namespace Sorvik {

namespace {

struct MouseGestureButtonEntry {
    MouseGestureButton value;
    int rawValue;
    std::string_view title;
};

// A new button needs an enum case, a higher `caseCount` and a row here. The stored numbers start
// at 1 although the enum values start at 0.
constexpr Base::EnumTable<MouseGestureButtonEntry, MouseGestureButton::caseCount> table{{
    {MouseGestureButton::right, 1, "右键"},
    {MouseGestureButton::middle, 2, "中键"},
}};

} // namespace

const std::array<MouseGestureButton, MouseGestureButton::caseCount> &MouseGestureButton::allCases() {
    return table.cases();
}

int MouseGestureButton::rawValue() const {
    return table[*this].rawValue;
}

std::optional<MouseGestureButton> MouseGestureButton::fromRawValue(std::int64_t number) {
    return table.find(number);
}

std::string_view MouseGestureButton::title() const {
    return table[*this].title;
}

Base::Json::Value MouseGestureButton::toJson() const {
    return table.toJson(*this);
}

MouseGestureButton MouseGestureButton::fromJson(const Base::Json::Reader &reader) {
    return table.fromJson(reader, "不是有效的鼠标按钮（应为 1 或 2）");
}

} // namespace Sorvik
