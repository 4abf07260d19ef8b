#include "Tavrin/Settings/Kit/WordStops.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace Tavrin::WordStops {

namespace {

enum class Kind : unsigned char { letter, space, separator };

// The units below 128 looked up, the rest asked: a walk over a long word of Latin letters costs
// one load a unit.
Kind kindOf(QChar unit) {
    static constexpr auto ascii = [] {
        std::array<Kind, 128> kinds{};
        for (const char c : std::string_view(".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\"))
            kinds[std::size_t(c)] = Kind::separator;
        for (const char c : std::string_view(" \t\n\v\f\r"))
            kinds[std::size_t(c)] = Kind::space;
        return kinds;
    }();
    const char16_t u = unit.unicode();
    if (u < 128)
        return ascii[u];
    return unit.isSpace() ? Kind::space : Kind::letter;
}

} // namespace

qsizetype before(QStringView text, qsizetype at) {
    if (at <= 0 || at > text.size())
        return at;
    while (at > 0 && kindOf(text[at - 1]) == Kind::space)
        --at;
    if (at == 0)
        return at;
    const Kind word = kindOf(text[at - 1]);
    while (at > 0 && kindOf(text[at - 1]) == word)
        --at;
    return at;
}

qsizetype after(QStringView text, qsizetype at) {
    if (at < 0 || at >= text.size())
        return at;
    const Kind word = kindOf(text[at]);
    if (word != Kind::space)
        while (at < text.size() && kindOf(text[at]) == word)
            ++at;
    while (at < text.size() && kindOf(text[at]) == Kind::space)
        ++at;
    return at;
}

std::pair<qsizetype, qsizetype> around(QStringView text, qsizetype at) {
    const qsizetype start = before(text, std::min(at + 1, text.size()));
    qsizetype end = after(text, start);
    while (end > at && kindOf(text[end - 1]) == Kind::space)
        --end;
    return {start, end};
}

} // namespace Tavrin::WordStops
