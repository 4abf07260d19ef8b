/*
 * Ties every motion to its stored name, its Chinese title and its symbol name in one constant
 * table. The accessors look up the row of their own motion, while `fromRawValue` and the two JSON
 * methods hand the work to the table. A new motion therefore needs an enumerator, a higher
 * `Motion::caseCount` and a row here.
 */
#include "Trelkit/Motion.h"

namespace Trelkit {

namespace {

// The views refer to string literals, so what the accessors return stays valid after the `Motion`
// is gone.
struct Entry {
    Motion value;
    std::string_view rawValue;
    std::string_view title;
    std::string_view symbol;
};

// The side taps begin with a full-width comma because they are read after the finger count.
constexpr Base::EnumTable<Entry, Motion::caseCount> table{{
    {Motion::tap, "tap", "轻点", "hand.tap"},
    {Motion::left, "left", "左滑", "arrow.left"},
    {Motion::right, "right", "右滑", "arrow.right"},
    {Motion::up, "up", "上滑", "arrow.up"},
    {Motion::down, "down", "下滑", "arrow.down"},
    {Motion::pinch, "pinch", "合拢", "arrow.down.right.and.arrow.up.left"},
    {Motion::spread, "spread", "张开", "arrow.up.left.and.arrow.down.right"},
    {Motion::doubleTap, "doubleTap", "双拍", "hand.tap.fill"},
    {Motion::click, "click", "点按", "cursorarrow.click"},
    {Motion::leftTap, "leftTap", "，左指轻点", "hand.point.left"},
    {Motion::rightTap, "rightTap", "，右指轻点", "hand.point.right"},
    {Motion::unassigned, "unassigned", "自定义轨迹（待确认）", "scribble.variable"},
}};

} // namespace

const std::array<Motion, Motion::caseCount> &Motion::allCases() {
    return table.cases();
}

std::string_view Motion::rawValue() const {
    return table[*this].rawValue;
}

std::optional<Motion> Motion::fromRawValue(std::string_view name) {
    return table.find(name);
}

std::string_view Motion::title() const {
    return table[*this].title;
}

std::string_view Motion::symbol() const {
    return table[*this].symbol;
}

Base::Json::Value Motion::toJson() const {
    return table.toJson(*this);
}

// The message says that the value is not a known gesture motion.
Motion Motion::fromJson(const Base::Json::Reader &reader) {
    return table.fromJson(reader, "不是已知的手势动作");
}

} // namespace Trelkit
