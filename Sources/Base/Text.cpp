#include "Base/Text.h"

#include "Base/Error.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace Base::Text {

namespace {

constexpr const char *textErrorDomain = "Tavrin.Text";

// ICU's UTF-8 macros take int32_t lengths; longer texts are not a case this program meets, and
// refusing them beats silently truncating.
std::int32_t icuLength(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        throw Error(textErrorDomain, 1, "文本过长");
    return static_cast<std::int32_t>(text.size());
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), icuLength(text)));
}

std::string utf8(const icu::UnicodeString &text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

bool isLineBreak(UChar32 c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Marks and formatting characters that reorder the text around them.
bool isBidirectionalControl(UChar32 c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// What `shownLine` puts for `c`: itself, a visible picture, or nothing (-1).
UChar32 shownCharacter(UChar32 c) {
    constexpr UChar32 controlPictures = 0x2400;
    constexpr UChar32 deletePicture = 0x2421;
    constexpr UChar32 newlinePicture = 0x2424;
    if (c < 0)
        return 0xFFFD;
    if (c < 0x20)
        return controlPictures + c;
    if (c == 0x7F)
        return deletePicture;
    if (c == 0x85 || c == 0x2028 || c == 0x2029)
        return newlinePicture;
    if (breaksItsLine(static_cast<char32_t>(c)))
        return -1;
    return c;
}

} // namespace

bool breaksItsLine(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           isBidirectionalControl(UChar32(c));
}

std::string shownLine(std::string_view text, std::size_t limit) {
    const auto *s = reinterpret_cast<const std::uint8_t *>(text.data());
    // A character takes at most four bytes: past this prefix lies more than `limit` characters.
    const auto length = icuLength(text.substr(0, std::min(text.size(), 4 * limit + 4)));
    std::string result;
    std::size_t count = 0;
    for (std::int32_t i = 0; i < length; ++count) {
        if (count == limit)
            return result + "…";
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (const UChar32 shown = shownCharacter(c); shown >= 0) {
            std::uint8_t bytes[U8_MAX_LENGTH];
            std::int32_t size = 0;
            U8_APPEND_UNSAFE(bytes, size, shown);
            result.append(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(size));
        }
    }
    return result;
}

std::string trimmed(std::string_view text) {
    const auto *s = reinterpret_cast<const std::uint8_t *>(text.data());
    const std::int32_t length = icuLength(text);
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(s, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

bool isBlank(std::string_view text) {
    return trimmed(text).empty();
}

std::string uppercased(std::string_view text) {
    return utf8(unicode(text).toUpper(icu::Locale::getRoot()));
}

std::string lowercased(std::string_view text) {
    return utf8(unicode(text).toLower(icu::Locale::getRoot()));
}

bool containsCaseInsensitive(std::string_view haystack, std::string_view needle) {
    if (needle.empty())
        return true;
    const auto foldedNeedle = unicode(needle).foldCase(U_FOLD_CASE_DEFAULT);
    return unicode(haystack).foldCase(U_FOLD_CASE_DEFAULT).indexOf(foldedNeedle) >= 0;
}

bool isValidUtf8(std::string_view bytes) {
    const auto *s = reinterpret_cast<const std::uint8_t *>(bytes.data());
    const std::int32_t length = icuLength(bytes);
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string repairedUtf8(std::string_view bytes) {
    const auto *s = reinterpret_cast<const std::uint8_t *>(bytes.data());
    const std::int32_t length = icuLength(bytes);
    std::string result;
    result.reserve(bytes.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c;
        // U8_NEXT consumes one maximal subpart of an ill-formed sequence, the Unicode
        // recommended unit for one U+FFFD.
        U8_NEXT(s, i, length, c);
        if (c < 0)
            result += "\xEF\xBF\xBD";
        else
            result.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return result;
}

std::size_t characterCount(std::string_view text) {
    if (text.empty())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        throw Error(textErrorDomain, 2, "无法计算字符数");
    const auto text16 = unicode(text);
    breaks->setText(text16);
    std::size_t count = 0;
    for (auto boundary = breaks->next(); boundary != icu::BreakIterator::DONE; boundary = breaks->next())
        ++count;
    return count;
}

std::vector<std::string> lines(std::string_view text) {
    const auto *s = reinterpret_cast<const std::uint8_t *>(text.data());
    const std::int32_t length = icuLength(text);
    std::vector<std::string> result;
    std::int32_t lineStart = 0;
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (!isLineBreak(c))
            continue;
        result.emplace_back(
            text.substr(static_cast<std::size_t>(lineStart), static_cast<std::size_t>(start - lineStart)));
        if (c == '\r' && i < length && s[i] == '\n')
            ++i;
        lineStart = i;
    }
    result.emplace_back(text.substr(static_cast<std::size_t>(lineStart)));
    return result;
}

bool matchesRegex(std::string_view text, std::string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(unicode(pattern), parseError, status));
    if (U_FAILURE(status))
        throw Error(textErrorDomain, 3, "正则表达式无效：" + std::string(pattern));
    const auto subject = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(subject, status));
    if (U_FAILURE(status))
        throw Error(textErrorDomain, 3, "正则表达式无效：" + std::string(pattern));
    const bool result = matcher->matches(status);
    if (U_FAILURE(status))
        throw Error(textErrorDomain, 4, "正则表达式匹配失败");
    return result;
}

std::string markupEscaped(std::string_view text, Quotes quotes) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += quotes == Quotes::escaped ? "&quot;" : "\"";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace Base::Text
