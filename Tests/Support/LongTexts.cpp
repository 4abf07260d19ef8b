#include "Support/LongTexts.h"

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

} // namespace TestSupport
