/*
 * Ties each built-in pattern to a stored text and a title, and derives everything drawn from that
 * text. `directions` splits it into names, `steps` turns the names into directions, and `symbol`
 * and `preview` follow those steps, so changing a raw value changes the shape as well.
 */
#include "Sorvik/MousePattern.h"

#include "Base/EnumTable.h"

namespace Sorvik {

namespace {

struct MousePatternEntry {
    MousePattern value;
    std::string_view rawValue;
    std::string_view title;
};

// `MousePathRecognizer` builds the same comma-joined text and looks it up here. It merges equal
// neighbours, so a raw value such as "D,D" could never be recognised.
constexpr Base::EnumTable<MousePatternEntry, MousePattern::caseCount> patterns{{
    {MousePattern::left, "L", "向左"},
    {MousePattern::right, "R", "向右"},
    {MousePattern::up, "U", "向上"},
    {MousePattern::down, "D", "向下"},
    {MousePattern::upLeft, "UL", "左上"},
    {MousePattern::upRight, "UR", "右上"},
    {MousePattern::downLeft, "DL", "左下"},
    {MousePattern::downRight, "DR", "右下"},
    {MousePattern::l, "D,R", "L 形"},
    {MousePattern::reverseL, "D,L", "反 L 形"},
    {MousePattern::topRight, "U,R", "向上再向右"},
    {MousePattern::topLeft, "U,L", "向上再向左"},
    {MousePattern::downTurn, "R,D", "向右再向下"},
    {MousePattern::upTurn, "R,U", "向右再向上"},
    {MousePattern::v, "DR,UR", "V 形"},
    {MousePattern::caret, "UR,DR", "倒 V 形"},
}};

} // namespace

const std::array<MousePattern, MousePattern::caseCount> &MousePattern::allCases() {
    return patterns.cases();
}

std::string_view MousePattern::rawValue() const {
    return patterns[*this].rawValue;
}

std::optional<MousePattern> MousePattern::fromRawValue(std::string_view text) {
    return patterns.find(text);
}

std::string_view MousePattern::title() const {
    return patterns[*this].title;
}

// For "D,R" the comma is at 1: "D" is added, two characters are dropped, and "R" is added whole
// because no comma is left. The views refer to the table's literals, so they outlive this object.
std::vector<std::string_view> MousePattern::directions() const {
    std::vector<std::string_view> result;
    std::string_view rest = rawValue();
    for (;;) {
        const auto comma = rest.find(',');
        result.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos)
            return result;
        rest.remove_prefix(comma + 1);
    }
}

std::vector<MouseDirection> MousePattern::steps() const {
    std::vector<MouseDirection> result;
    for (const auto name : directions())
        result.push_back(*MouseDirection::fromName(name)); // every raw value is made of direction names
    return result;
}

std::string MousePattern::symbol() const {
    std::string text;
    for (const auto direction : steps()) {
        if (!text.empty())
            text += ' ';
        text += direction.arrow();
    }
    return text;
}

// Each step starts from the previous point, so there is one point more than directions: "DR,UR"
// gives (0,0) (1,1) (2,0).
std::vector<MousePoint> MousePattern::preview() const {
    std::vector<MousePoint> points{{0, 0}};
    for (const auto direction : steps()) {
        const auto last = points.back();
        const auto step = direction.step();
        points.push_back({last.x + step.x, last.y + step.y});
    }
    return points;
}

Base::Json::Value MousePattern::toJson() const {
    return patterns.toJson(*this);
}

MousePattern MousePattern::fromJson(const Base::Json::Reader &reader) {
    return patterns.fromJson(reader, "不是已知的鼠标手势图案");
}

} // namespace Sorvik
