#include "Sorvik/MouseGestureButton.h"

namespace Sorvik {

const std::array<MouseGestureButton, 2> &MouseGestureButton::allCases() {
    static const std::array<MouseGestureButton, 2> cases{right, middle};
    return cases;
}

std::optional<MouseGestureButton> MouseGestureButton::fromRawValue(std::int64_t number) {
    switch (number) {
    case 1:
        return right;
    case 2:
        return middle;
    default:
        return std::nullopt;
    }
}

std::string_view MouseGestureButton::title() const {
    return value_ == right ? "右键" : "中键";
}

Base::Json::Value MouseGestureButton::toJson() const {
    return rawValue();
}

MouseGestureButton MouseGestureButton::fromJson(const Base::Json::Reader &reader) {
    const auto number = reader.integer<std::int64_t>();
    if (auto button = fromRawValue(number))
        return *button;
    reader.fail("不是有效的鼠标按钮（应为 1 或 2）");
}

} // namespace Sorvik
