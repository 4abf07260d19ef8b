/*
 * Finds word stops by sorting UTF-16 units into letters, spaces and separators through one lookup
 * table, then walking while the kind stays the same. The walk back skips spaces first and the walk
 * on skips them last, so both stop at the start of a word; the double-click range is built from
 * the two.
 */
#include "Tavrin/Settings/Kit/WordStops.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace Tavrin::WordStops {

namespace {

enum class Kind : unsigned char { letter, space, separator };

// Every UTF-16 unit's kind, made once: a walk over a long word costs one load a unit. (A pair of
// surrogates is a letter, as each of its halves is.)
const std::array<Kind, 65536> &kinds() {
    static const std::array<Kind, 65536> table = [] {
        std::array<Kind, 65536> made{};
        for (std::size_t unit = 0; unit < made.size(); ++unit)
            made[unit] = QChar(char16_t(unit)).isSpace() ? Kind::space : Kind::letter;
        // Written over the letters set above. An underscore is not listed, so "foo_bar" is one
        // word.
        for (const char c : std::string_view(".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\"))
            made[std::size_t(c)] = Kind::separator;
        return made;
    }();
    return table;
}

} // namespace

qsizetype before(QStringView text, qsizetype at) {
    if (at <= 0 || at > text.size())
        return at;
    const auto &kindOf = kinds();
    while (at > 0 && kindOf[text[at - 1].unicode()] == Kind::space)
        --at;
    if (at == 0)
        return at;
    const Kind word = kindOf[text[at - 1].unicode()];
    // In "foo, bar" from 5, the space brings it to 4 and the comma to 3.
    while (at > 0 && kindOf[text[at - 1].unicode()] == word)
        --at;
    return at;
}

qsizetype after(QStringView text, qsizetype at) {
    if (at < 0 || at >= text.size())
        return at;
    const auto &kindOf = kinds();
    const Kind word = kindOf[text[at].unicode()];
    if (word != Kind::space)
        while (at < text.size() && kindOf[text[at].unicode()] == word)
            ++at;
    while (at < text.size() && kindOf[text[at].unicode()] == Kind::space)
        ++at;
    return at;
}

std::pair<qsizetype, qsizetype> around(QStringView text, qsizetype at) {
    // One past `at`, so the unit at `at` itself counts: in "ab  cd", 1 gives {0, 2}.
    const qsizetype start = before(text, std::min(at + 1, text.size()));
    qsizetype end = after(text, start);
    while (end > at && kinds()[text[end - 1].unicode()] == Kind::space)
        --end;
    return {start, end};
}

} // namespace Tavrin::WordStops
