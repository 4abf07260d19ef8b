#include "Sorvik/MousePattern.h"

namespace Sorvik {

namespace {

struct Entry {
    std::string_view rawValue;
    std::string_view title;
};

// In declaration order.
constexpr std::array<Entry, MousePattern::caseCount> entries{{
    {"L", "向左"},
    {"R", "向右"},
    {"U", "向上"},
    {"D", "向下"},
    {"UL", "左上"},
    {"UR", "右上"},
    {"DL", "左下"},
    {"DR", "右下"},
    {"D,R", "L 形"},
    {"D,L", "反 L 形"},
    {"U,R", "向上再向右"},
    {"U,L", "向上再向左"},
    {"R,D", "向右再向下"},
    {"R,U", "向右再向上"},
    {"DR,UR", "V 形"},
    {"UR,DR", "倒 V 形"},
}};

const Entry &entry(MousePattern pattern) {
    return entries[static_cast<std::size_t>(static_cast<MousePattern::Case>(pattern))];
}

} // namespace

const std::array<MousePattern, MousePattern::caseCount> &MousePattern::allCases() {
    static const std::array<MousePattern, caseCount> cases{
        left, right,    up,       down,    upLeft,   upRight, downLeft, downRight,
        l,    reverseL, topRight, topLeft, downTurn, upTurn,  v,        caret,
    };
    return cases;
}

std::string_view MousePattern::rawValue() const {
    return entry(*this).rawValue;
}

std::optional<MousePattern> MousePattern::fromRawValue(std::string_view text) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].rawValue == text)
            return static_cast<Case>(i);
    return std::nullopt;
}

std::string_view MousePattern::title() const {
    return entry(*this).title;
}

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
    return std::string(rawValue());
}

MousePattern MousePattern::fromJson(const Base::Json::Reader &reader) {
    if (auto pattern = fromRawValue(reader.string()))
        return *pattern;
    reader.fail("不是已知的鼠标手势图案");
}

} // namespace Sorvik
