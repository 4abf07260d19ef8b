#include "Support/LongTexts.h"

#include <stdexcept>
#include <utility>

namespace TestSupport {

std::string oneCharacterUnderMarks() {
    std::string note = "क";
    for (int i = 0; i < 4999; ++i)
        note += "\u093E";
    return note;
}

std::string chineseProse(int n) {
    // Every character of it takes three bytes in UTF-8.
    const std::string prose = "按住左侧的控制键再按字母回到上一页并保留当前的输入位置";
    std::string text;
    while (text.size() < 3 * std::size_t(n))
        text += prose;
    return text.substr(0, 3 * std::size_t(n));
}

std::string distinctCharacters(int n) {
    // Blocks of characters that stand alone: no marks, no joining jamo, no spaces.
    static constexpr std::pair<char32_t, char32_t> blocks[] = {
        {0x4E00, 0x9FFF}, {0xAC00, 0xD7A3}, {0x3400, 0x4DBF}, {0xA000, 0xA48C}, {0x3041, 0x3096}};
    std::u32string points;
    for (const auto &[first, last] : blocks)
        for (char32_t c = first; c <= last && points.size() < std::size_t(n); ++c)
            points += c;
    if (points.size() < std::size_t(n))
        throw std::invalid_argument("too many distinct characters asked for");
    std::string text;
    for (const char32_t c : points) {
        text += char(0xE0 | (c >> 12));
        text += char(0x80 | ((c >> 6) & 0x3F));
        text += char(0x80 | (c & 0x3F));
    }
    return text;
}

} // namespace TestSupport
