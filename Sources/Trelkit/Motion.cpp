#include "Trelkit/Motion.h"

namespace Trelkit {

namespace {

struct Entry {
    Motion motion;
    std::string_view name;
    std::string_view title;
    std::string_view symbol;
};

// One row per case, in declaration order (checked below), so a case indexes its own row.
// The side taps begin with a full-width comma because they are read after the finger count.
constexpr std::array<Entry, Motion::caseCount> table{{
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

constexpr bool tableInDeclarationOrder() {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (static_cast<std::size_t>(static_cast<Motion::Case>(table[i].motion)) != i)
            return false;
    return true;
}
static_assert(tableInDeclarationOrder());

const Entry &entry(Motion motion) {
    return table[static_cast<std::size_t>(static_cast<Motion::Case>(motion))];
}

} // namespace

const std::array<Motion, Motion::caseCount> &Motion::allCases() {
    static constexpr std::array<Motion, caseCount> cases{
        tap, left, right, up, down, pinch, spread, doubleTap, click, leftTap, rightTap, unassigned,
    };
    return cases;
}

std::string_view Motion::rawValue() const {
    return entry(*this).name;
}

std::optional<Motion> Motion::fromRawValue(std::string_view name) {
    for (const auto &row : table)
        if (row.name == name)
            return row.motion;
    return std::nullopt;
}

std::string_view Motion::title() const {
    return entry(*this).title;
}

std::string_view Motion::symbol() const {
    return entry(*this).symbol;
}

Base::Json::Value Motion::toJson() const {
    return std::string(rawValue());
}

Motion Motion::fromJson(const Base::Json::Reader &reader) {
    if (auto motion = fromRawValue(reader.string()))
        return *motion;
    reader.fail("不是已知的手势动作");
}

} // namespace Trelkit
