/*
 * Turns the tool's printed text into a sorted list of entries with distinct sources. `parse` trims
 * the text and looks at its first line: a header sends the lines to `parseTable`, which gathers
 * the value text of each row and hands it to `parseValue`; other text goes to `parseValue`
 * directly. Parsed lists end in `canonical`, so mappings from different rows can be compared with
 * plain equality. Malformed input throws and gives no partial result.
 */
#include "LunketCore/HIDMappingOutput.h"

#include "Base/Error.h"
#include "Base/Text.h"
#include "SystemValues/PropertyList.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace LunketCore::HIDMappingOutput {

namespace {

[[noreturn]] void invalid() {
    throw Base::DomainError(std::string(invalidOutputDomain), invalidOutputCode,
                            "无法解析系统按键映射，未作更改。请稍后重试。");
}

[[noreturn]] void devicesDisagree() {
    throw Base::DomainError(std::string(devicesDisagreeDomain), devicesDisagreeCode,
                            "不同设备的系统按键映射不一致，未作更改。");
}

// Pieces of `line` between runs of Unicode white space.
std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> result;
    std::string current;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(line.data());
    const auto length = static_cast<std::int32_t>(line.size());
    for (std::int32_t i = 0; i < length;) {
        const auto start = i;
        UChar32 c;
        // U8_NEXT moves `i` past one code point and makes `c` negative for an ill-formed sequence,
        // whose bytes then count as part of a word.
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && u_isUWhiteSpace(c)) {
            if (!current.empty())
                result.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it must be emptied before the next
            // word is collected.
            current.clear();
        } else {
            current.append(line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    if (!current.empty())
        result.push_back(std::move(current));
    return result;
}

bool isHeader(std::string_view line) {
    // Comparing words makes the width of the column spacing irrelevant.
    return words(line) == std::vector<std::string>{"RegistryID", "Key", "Value"};
}

bool isBlankRowLine(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The value text of a line that starts a table row, or nothing for any other line. ICU semantics
// for \s and the greedy groups, as the tool's other readers use.
std::optional<std::string> rowValue(std::string_view line) {
    // Compiled on the first call and then reused. For `0x1a UserKeyMapping (null)` the group holds
    // `(null)`.
    static const auto pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8("^\\s*(?:0[xX])?[0-9a-fA-F]+\\s+UserKeyMapping\\s+(.+)$"), 0,
            parseError, status));
        return U_SUCCESS(status) ? std::move(compiled) : nullptr;
    }();
    if (!pattern)
        invalid();
    UErrorCode status = U_ZERO_ERROR;
    const auto text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(line.data(), static_cast<std::int32_t>(line.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status) || !matcher->matches(status) || U_FAILURE(status))
        return std::nullopt;
    const auto group = matcher->group(1, status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::string value;
    group.toUTF8String(value);
    return value;
}

// A decimal number, or "0x"/"0X" followed by hexadecimal digits; nothing else, and nothing beyond
// 64 bits.
std::uint64_t number(std::string_view text) {
    // The prefix decides which digits pass: "1f" is refused because 15 is not below 10, while
    // "0x1f" gives 1 × 16 + 15 = 31.
    const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string_view digits = hex ? text.substr(2) : text;
    const unsigned base = hex ? 16 : 10;
    if (digits.empty())
        invalid();
    std::uint64_t value = 0;
    for (const char c : digits) {
        const int digitValue = Base::Text::hexDigitValue(c);
        if (digitValue < 0 || static_cast<unsigned>(digitValue) >= base)
            invalid();
        const auto digit = static_cast<unsigned>(digitValue);
        // Tested before multiplying, because unsigned arithmetic would wrap silently. In base 10,
        // 1844674407370955161 may still take a final 5, which gives UINT64_MAX, but not a 6.
        if (value > (UINT64_MAX - digit) / base)
            invalid();
        value = value * base + digit;
    }
    return value;
}

// A value's text as the reader gives it: old-style numbers are strings, XML ones integers.
std::string description(const SystemValues::PlistValue &value) {
    if (const auto *text = value.get<std::string>())
        return *text;
    // A negative integer keeps its minus sign here, which `number` then refuses as a non-digit.
    if (const auto *integer = value.get<std::int64_t>())
        return std::to_string(*integer);
    invalid();
}

Mapping parseValue(std::string_view text) {
    const auto trimmed = Base::Text::trimmed(text);
    // An explicit null gives an empty mapping, whereas empty text is malformed and throws.
    if (trimmed == "(null)")
        return {};
    if (trimmed.empty())
        invalid();
    SystemValues::PlistValue list;
    try {
        // The one property-list reader: the old-style text the tool prints, or XML.
        list = SystemValues::PlistValue::parse(trimmed);
    } catch (const std::invalid_argument &) {
        // The reader's detail helps nobody who sees this message; the retry and the message are the
        // same for every malformed output.
        invalid();
    }
    const auto *elements = list.get<SystemValues::PlistValue::Array>();
    if (!elements)
        invalid();
    Mapping mapping;
    for (const auto &element : *elements) {
        const auto *dictionary = element.get<SystemValues::PlistValue::Dictionary>();
        if (!dictionary)
            invalid();
        Entry entry;
        // Key names are stored unchecked at this point; `canonical` refuses an entry with other
        // keys.
        for (const auto &[key, value] : *dictionary)
            entry[key] = number(description(value));
        mapping.push_back(std::move(entry));
    }
    return canonical(std::move(mapping));
}

Mapping parseTable(const std::vector<std::string> &lines) {
    std::vector<std::string> rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto &line = lines[i];
        if (isBlankRowLine(line))
            continue;
        if (auto value = rowValue(line)) {
            rows.push_back(std::move(*value));
        } else {
            // A value can span several lines, so a line that starts no row continues the row
            // above. Before the first row there is nothing to continue.
            if (rows.empty())
                invalid();
            // The line break is put back so that text on neighbouring lines does not run together.
            rows.back() += '\n';
            rows.back() += line;
        }
    }
    if (rows.empty())
        invalid();

    // All rows are parsed before any are compared, so a malformed later row is reported as invalid
    // output even when earlier rows disagree.
    std::vector<Mapping> mappings;
    for (const auto &row : rows)
        mappings.push_back(parseValue(row));
    std::optional<Mapping> result;
    for (auto &mapping : mappings) {
        // Empty rows take no part in the comparison: rows A, empty, A give A, while A, empty, B
        // throws.
        if (mapping.empty())
            continue;
        if (!result)
            result = std::move(mapping);
        else if (mapping != *result)
            devicesDisagree();
    }
    // When no row holds an entry, the result is an empty mapping and not an error.
    return result.value_or(Mapping{});
}

} // namespace

Mapping parse(std::string_view output) {
    if (!Base::Text::isValidUtf8(output))
        invalid();
    const auto text = Base::Text::trimmed(output);
    const auto lines = Base::Text::lines(text);
    if (!lines.empty() && isHeader(lines.front()))
        return parseTable(lines);
    return parseValue(text);
}

Mapping canonical(Mapping mapping) {
    const std::string sourceKey(source), destinationKey(destination);
    for (const auto &entry : mapping) {
        // Two keys in total with both names present leaves no room for a third, and guarantees
        // that the `at` calls below find their keys.
        if (entry.size() != 2 || !entry.contains(sourceKey) || !entry.contains(destinationKey))
            invalid();
    }
    std::stable_sort(mapping.begin(), mapping.end(),
                     [&](const Entry &a, const Entry &b) { return a.at(sourceKey) < b.at(sourceKey); });
    // Sorting has put equal sources side by side, so comparing neighbours finds every duplicate.
    for (std::size_t i = 1; i < mapping.size(); ++i) {
        if (mapping[i - 1].at(sourceKey) == mapping[i].at(sourceKey))
            invalid();
    }
    return mapping;
}

} // namespace LunketCore::HIDMappingOutput
