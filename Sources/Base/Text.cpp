/*
 * Measures, cleans, splits, searches and escapes UTF-8 text, with ICU supplying character
 * properties, break rules, case mappings and regular expressions. Functions that only look at code
 * points walk the bytes in place with ICU's macros; those that need break iterators, case mapping
 * or regular expressions convert to UTF-16 first. Both routes pass the length they read through
 * one check, which throws when it exceeds ICU's 32-bit range. The functions that prepare text for
 * a view share one loop for cutting and replacing, so their forms differ mainly in how line breaks
 * and tabs come out. No state is kept between calls.
 */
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

// Ill-formed bytes become U+FFFD in the conversion, so a round trip through `utf8` can change such
// text. Offsets into the result count UTF-16 units and cannot be used on the original bytes.
icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), icuLength(text)));
}

std::string utf8(const icu::UnicodeString &text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// A negative `c`, which is how U8_NEXT reports ill-formed bytes, matches none of these and so does
// not end a line.
bool isLineBreak(UChar32 c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Marks and formatting characters that reorder the text around them.
bool isBidirectionalControl(UChar32 c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// `pictured` is for a single line, where a break or tab must become a visible sign; `kept` lets
// both through for text laid out over several lines.
enum class Breaks { pictured, kept };

constexpr std::size_t stackedMarksLimit = 32;

// The macro does no checking, so `c` must be a valid code point. The callers pass either U+FFFD or
// a value that U8_NEXT decoded without error.
void appendCharacter(std::string &out, UChar32 c) {
    std::uint8_t bytes[U8_MAX_LENGTH];
    std::int32_t size = 0;
    U8_APPEND_UNSAFE(bytes, size, c);
    out.append(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(size));
}

// Appends what a view shows for `c`: itself, a picture the window's fonts draw, an escape, or
// nothing.
void appendShown(std::string &out, UChar32 c, Breaks breaks) {
    // This test has to come first: a negative value would also pass the `c < 0x20` test below and
    // index `digits` out of range.
    if (c < 0)
        return appendCharacter(out, 0xFFFD);
    if (isLineBreak(c)) {
        out += breaks == Breaks::kept ? "\n" : "↵";
        return;
    }
    if (c == '\t') {
        out += breaks == Breaks::kept ? "\t" : "⇥";
        return;
    }
    // Line breaks and tabs also lie below 0x20 and had to be handled before this. Escape, 0x1B,
    // comes out as "\x1B": the high four bits give 1, the low four give 11, which is "B".
    if (c < 0x20 || c == 0x7F) {
        constexpr const char *digits = "0123456789ABCDEF";
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 0xF];
        return;
    }
    // What is still caught here are the C1 controls other than U+0085 and the bidirectional
    // controls; they are dropped without a trace.
    if (breaksItsLine(static_cast<char32_t>(c)))
        return;
    appendCharacter(out, c);
}

// Counts code points, not grapheme clusters, with CR LF as one. Code points that are left out,
// such as bidirectional controls and surplus marks, still use up the limit, so the result can show
// fewer than `limit` characters before the "…".
std::string shown(std::string_view text, std::size_t limit, Breaks breaks) {
    const auto *s = reinterpret_cast<const std::uint8_t *>(text.data());
    // A character takes at most four bytes: past this prefix lies more than `limit` characters.
    const auto length = icuLength(text.substr(0, std::min(text.size(), 4 * limit + 4)));
    std::string result;
    std::size_t count = 0, marks = 0;
    UChar32 previous = -1;
    for (std::int32_t i = 0; i < length; ++count) {
        // Tested before the next character is decoded, so a text of exactly `limit` characters
        // gets no "…". A step consumes at most four bytes: with a limit of 300 the prefix is up to
        // 1204 bytes and this return comes by byte 1200, before a character that the prefix may
        // have cut in half.
        if (count == limit)
            return result + "…";
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // CR LF ends one line.
        if (c == '\r' && i < length && s[i] == '\n')
            ++i;
        // Laying out one character stacked with thousands of marks costs seconds, and one such
        // character is as wide as its marks; no script stacks more than a few.
        marks =
            c >= 0 && previous >= 0 && continuesCharacter(char32_t(c), char32_t(previous)) ? marks + 1 : 0;
        // Updated for dropped marks too. The run therefore keeps counting, and the 33rd mark and
        // those after it stay out until a code point that starts a new character, or an ill-formed
        // one, resets `marks`.
        previous = c;
        if (marks > stackedMarksLimit)
            continue;
        appendShown(result, c, breaks);
    }
    return result;
}

} // namespace

// Decides from two neighbouring code points alone. In a decomposed 한 (U+1112, U+1161, U+11AB) the
// vowel follows a leading jamo and the final follows a vowel, so both return true and `shown`
// counts two marks on one character.
bool continuesCharacter(char32_t c, char32_t previous) {
    const auto kind = [](char32_t point) {
        return u_getIntPropertyValue(UChar32(point), UCHAR_GRAPHEME_CLUSTER_BREAK);
    };
    switch (kind(c)) {
    case U_GCB_EXTEND:
    case U_GCB_SPACING_MARK:
    case U_GCB_ZWJ:
        return true;
    case U_GCB_L:
        return kind(previous) == U_GCB_L;
    case U_GCB_V:
    case U_GCB_T: {
        const auto before = kind(previous);
        return before == U_GCB_L || before == U_GCB_V || before == U_GCB_T || before == U_GCB_LV ||
               before == U_GCB_LVT;
    }
    default:
        return false;
    }
}

bool breaksItsLine(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           isBidirectionalControl(UChar32(c));
}

std::string shownLine(std::string_view text, std::size_t limit) {
    return shown(text, limit, Breaks::pictured);
}

std::string shownNote(std::string_view text, std::size_t limit) {
    return shown(text, limit, Breaks::kept);
}

// With a limit of 8, "abcdefghijkl" has `half` 4: the forward loop records `headEnd` 4 and stops
// at a count of 9, the backward loop moves `tailStart` from 12 to 8, and the result is
// "abcd…ijkl". Here CR LF counts as two characters.
std::string shownLineKeepingEnds(std::string_view text, std::size_t limit) {
    const auto *s = reinterpret_cast<const std::uint8_t *>(text.data());
    const std::int32_t length = icuLength(text);
    const std::size_t half = limit / 2;
    // Counts up to one past the limit, so only the start of a long text is read.
    std::int32_t i = 0, headEnd = 0;
    std::size_t count = 0;
    for (; i < length && count <= limit; ++count) {
        if (count == half)
            headEnd = i;
        U8_FWD_1(s, i, length);
    }
    if (count <= limit)
        return shownLine(text, limit);
    // More than `limit` characters are known to exist here, and two halves add up to at most
    // `limit`, so in well-formed text the head and the tail cannot overlap.
    std::int32_t tailStart = length;
    for (std::size_t back = 0; back < half && tailStart > 0; ++back)
        U8_BACK_1(s, 0, tailStart);
    // Neither end holds more than `half` characters, so the inner calls add no "…" of their own.
    return shownLine(text.substr(0, std::size_t(headEnd)), limit) + "…" +
           shownLine(text.substr(std::size_t(tailStart)), limit);
}

// The line iterator delivers the runs between break opportunities, and the character iterator
// finds the places inside a run where a grapheme cluster ends, so no character is split. With
// `longest` 4, "abcdefghij" gets a U+200B after "abcd" and after "efgh". A `longest` of 0 inserts
// none.
std::string wrappable(std::string_view text, std::size_t longest) {
    const auto text16 = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> lines(
        icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // ICU calls do nothing once `status` holds a failure, so one check covers both iterators.
    if (U_FAILURE(status))
        throw Error(textErrorDomain, 2, "无法计算字符数");
    // The iterators read `text16` in place, so it must stay unchanged while they run; the result
    // is built in a separate string.
    lines->setText(text16);
    characters->setText(text16);
    icu::UnicodeString out;
    std::int32_t start = 0;
    for (std::int32_t end = lines->next(); end != icu::BreakIterator::DONE;
         start = end, end = lines->next()) {
        std::int32_t piece = start;
        std::size_t count = 0;
        // `at < end` leaves out the run's own end, where a line can break anyway: a run of exactly
        // `longest` characters stays as it is.
        for (std::int32_t at = characters->following(start); at != icu::BreakIterator::DONE && at < end;
             at = characters->next())
            if (++count == longest) {
                out.append(text16, piece, at - piece).append(UChar32(0x200B));
                piece = at;
                count = 0;
            }
        out.append(text16, piece, end - piece);
    }
    return utf8(out);
}

// Moves two byte offsets inwards and copies what lies between. Ill-formed bytes stop the scan and
// are kept. The backward scan is bounded by `start`, so text of white space alone ends with both
// offsets equal and gives an empty string.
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

// Full folding turns "ß" into "ss", so "Straße" contains "STRASSE". The texts are not normalized:
// a precomposed "é" does not match "e" followed by U+0301.
bool containsCaseInsensitive(std::string_view haystack, std::string_view needle) {
    // ICU's indexOf returns -1 for an empty needle, so this case is answered before the search.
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

// Well-formed characters are copied byte for byte. The bytes E2 82 41 give one U+FFFD for the
// truncated E2 82, then "A". A single bad byte grows to three, so the result may outgrow the
// reserved size.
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
    // The first `next` skips the boundary at 0, so the boundaries found equal the clusters: "e"
    // with U+0301 has one, at its end.
    for (auto boundary = breaks->next(); boundary != icu::BreakIterator::DONE; boundary = breaks->next())
        ++count;
    return count;
}

// The result has at least one element: empty text gives one empty line, and a final break gives an
// empty last line. "a\r\nb\n" splits into "a", "b" and "".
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
    // The matcher refers to this string instead of copying it, so it needs a name and must outlive
    // the matcher. The same goes for `compiled`, which is declared earlier and therefore destroyed
    // later.
    const auto subject = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(subject, status));
    if (U_FAILURE(status))
        throw Error(textErrorDomain, 3, "正则表达式无效：" + std::string(pattern));
    // Error 4 is separate from error 3 because a valid pattern can still fail while it runs, for
    // instance at ICU's limit on backtracking memory.
    const bool result = matcher->matches(status);
    if (U_FAILURE(status))
        throw Error(textErrorDomain, 4, "正则表达式匹配失败");
    return result;
}

// Going byte by byte is enough, since the bytes of a multi-byte UTF-8 character are all 0x80 or
// above and cannot equal one of these signs. Existing entities are escaped again: "&lt;" becomes
// "&amp;lt;". An apostrophe is left alone, so an attribute's value must stand between double
// quotes.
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
