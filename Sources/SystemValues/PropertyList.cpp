/*
 * Converts property-list values between three forms: XML or OpenStep text, the in-memory
 * PlistValue tree, and JSON. PlistValue::parse looks at the first characters and hands the text to
 * XmlReader or OpenStepReader, recursive-descent readers that move one position forward through a
 * view of the caller's text and build the tree from the inside out. In the other direction
 * writeXml and toJson walk the tree by visiting the variant, and fromJsonAt rebuilds it from JSON.
 * Malformed input leaves through fail as std::invalid_argument, so a caller gets a whole value or
 * an exception, not a partial tree.
 */
#include "SystemValues/PropertyList.h"

#include "Base/Text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace SystemValues {

namespace {

// Bounds the recursion of both text readers and of fromJsonAt, so that deeply nested input ends in
// an exception instead of exhausting the stack. The root is depth 0 and the test is `depth >
// MaxDepth`, so a value at depth 64 is still accepted and one at 65 is refused.
constexpr int MaxDepth = 64;
// Seconds from the Unix epoch (1970) to 2001-01-01T00:00:00Z, the zero point of PlistValue::Date.
constexpr double UnixTo2001 = 978307200.0;

// Being noreturn lets value-returning functions end in a call to it without a return statement.
// The exception type matters: invalid_argument is a std::logic_error, which the number branches of
// XmlReader::value catch, and OpenStepReader::document catches it to try its second reading.
[[noreturn]] void fail(const std::string &why) {
    throw std::invalid_argument(why);
}

// ---- base64 ----
const char *const Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits them as four 6-bit letters, highest first. A tail of
// one or two bytes is padded with '='. The byte 0x4D alone becomes 0x4D0000, whose top two groups
// are 19 and 16, giving "TQ==".
std::string base64(const PlistValue::Data &data) {
    std::string out;
    std::size_t i = 0;
    // Written as `i + 2 < size` and not `i < size - 2`, because size is unsigned and the
    // subtraction would wrap for data shorter than two bytes.
    for (; i + 2 < data.size(); i += 3) {
        std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        for (int s = 18; s >= 0; s -= 6)
            out += Alphabet[(n >> s) & 63];
    }
    // One or two bytes are left here. The third letter carries bits of the second byte, so it is
    // '=' when that byte is absent.
    if (i < data.size()) {
        std::uint32_t n = data[i] << 16;
        if (i + 1 < data.size())
            n |= data[i + 1] << 8;
        out += Alphabet[(n >> 18) & 63];
        out += Alphabet[(n >> 12) & 63];
        out += i + 1 < data.size() ? Alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Collects 6 bits per letter in `acc` and emits a byte whenever at least 8 are waiting. "TQ=="
// gives 19 and 16, so acc is 0x4D0 with 12 bits; shifting right by 4 yields 0x4D, and the 4
// leftover padding bits are dropped. Whitespace is skipped, so data wrapped over several lines
// reads the same.
PlistValue::Data unbase64(std::string_view text) {
    PlistValue::Data out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == '=')
            continue;
        const char *p = std::strchr(Alphabet, c);
        // strchr also matches the terminating zero of the alphabet, so a NUL character has to be
        // refused separately.
        if (!p || c == 0)
            fail("bad base64 data");
        // High bits that shift out of the 32-bit accumulator belong to bytes already emitted, so
        // there is no need to clear them.
        acc = (acc << 6) | std::uint32_t(p - Alphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

// ---- dates (ISO 8601, UTC) ----
double parseDate(const std::string &text) {
    int y, mo, d, h = 0, mi = 0, s = 0;
    // The three date fields are required; time fields that are missing keep their zero, so
    // "2001-01-02" reads as midnight and gives 86400.
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%dZ", &y, &mo, &d, &h, &mi, &s) < 3)
        fail("bad date \"" + text + "\"");
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, while days start at 1.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // timegm reads the fields as UTC; mktime would apply the machine's time zone and shift the
    // date.
    return double(timegm(&tm)) - UnixTo2001;
}

std::string formatDate(double secondsSince2001) {
    // Fractions of a second are lost in the XML form. Floor rounds toward the earlier second
    // before 1970 too, where the plain cast would round toward the later one.
    std::time_t t = static_cast<std::time_t>(std::floor(secondsSince2001 + UnixTo2001));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// ---- XML ----
class XmlReader {
public:
    explicit XmlReader(std::string_view text) : s_(text) {}

    // Accepts one value inside <plist>, with declarations and comments allowed around it. A second
    // value fails at closeTag, and anything but whitespace or markup that skipMisc passes over
    // after </plist> fails at the final position check.
    PlistValue document() {
        skipMisc();
        std::string tag = openTag();
        if (tag != "plist")
            fail("missing <plist> root");
        if (selfClosed_)
            fail("empty plist");
        skipMisc();
        PlistValue v = value(0);
        skipMisc();
        closeTag("plist");
        skipMisc();
        if (pos_ != s_.size())
            fail("content after </plist>");
        return v;
    }

private:
    void skipSpace() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_])))
            ++pos_;
    }
    // Near the end of the text substr returns a shorter view, so the comparison is false without a
    // separate length check. This relies on pos_ never exceeding the size, where substr would
    // throw std::out_of_range.
    bool startsWith(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }
    void skipPast(std::string_view end) {
        std::size_t at = s_.find(end, pos_);
        if (at == std::string_view::npos)
            fail("unterminated markup");
        pos_ = at + end.size();
    }
    // Loops until neither whitespace nor skippable markup is left, so comments and declarations
    // may follow one another. "<!--" must be tested before "<!", since a comment may contain '>'
    // and would otherwise end too early.
    void skipMisc() {
        for (;;) {
            skipSpace();
            if (startsWith("<?"))
                skipPast("?>");
            else if (startsWith("<!--"))
                skipPast("-->");
            else if (startsWith("<!"))
                skipPast(">");
            else
                return;
        }
    }
    // Reads "<name attrs>" or "<name/>"; sets selfClosed_.
    std::string openTag() {
        if (pos_ >= s_.size() || s_[pos_] != '<')
            fail("expected an element");
        ++pos_;
        std::size_t start = pos_;
        // The name ends at the first character that is not alphanumeric; attributes up to '>' are
        // ignored. A closing tag such as "</dict>" yields an empty name and fails as "bad
        // element", which is how a <key> without a value is caught.
        while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_]))))
            ++pos_;
        std::string name(s_.substr(start, pos_ - start));
        std::size_t end = s_.find('>', pos_);
        if (end == std::string_view::npos || name.empty())
            fail("bad element");
        // For "<true/>" the character before '>' is '/'. The name is not empty, so `end - 1` stays
        // inside this tag.
        selfClosed_ = s_[end - 1] == '/';
        pos_ = end + 1;
        return name;
    }
    // The prefix test alone would accept "</strings>" for "string"; requiring '>' after optional
    // space rules that out.
    void closeTag(const std::string &name) {
        skipMisc();
        std::string expect = "</" + name;
        if (!startsWith(expect))
            fail("expected </" + name + ">");
        pos_ += expect.size();
        skipSpace();
        if (pos_ >= s_.size() || s_[pos_] != '>')
            fail("bad closing tag");
        ++pos_;
    }
    // Takes the raw characters up to the next '<' and resolves entities afterwards, so an escaped
    // "&lt;" cannot end the text. Whitespace is kept as it stands.
    std::string text(const std::string &name) {
        std::size_t end = s_.find('<', pos_);
        if (end == std::string_view::npos)
            fail("unterminated <" + name + ">");
        std::string out = unescape(s_.substr(pos_, end - pos_));
        pos_ = end;
        closeTag(name);
        return out;
    }
    // Encodes a code point in one to four bytes: the lead byte marks the length and each following
    // byte carries 6 bits. U+20AC takes the three-byte branch and becomes E2 82 AC. Values from
    // 0x110000 up are beyond Unicode and fail.
    static void appendUtf8(std::string &out, std::uint32_t cp) {
        if (cp < 0x80)
            out += char(cp);
        else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x110000) {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else
            fail("bad character reference");
    }
    // Works in a single pass and does not look at its own output again, so "&amp;lt;" becomes the
    // text "&lt;" and not '<'. "&#x41;" and "&#65;" both give 'A'.
    static std::string unescape(std::string_view in) {
        std::string out;
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (in[i] != '&') {
                out += in[i];
                continue;
            }
            std::size_t semi = in.find(';', i);
            if (semi == std::string_view::npos)
                fail("bad entity");
            std::string_view e = in.substr(i + 1, semi - i - 1);
            if (e == "lt")
                out += '<';
            else if (e == "gt")
                out += '>';
            else if (e == "amp")
                out += '&';
            else if (e == "quot")
                out += '"';
            else if (e == "apos")
                out += '\'';
            else if (e.size() > 1 && e[0] == '#') {
                std::string digits(e.substr(1));
                bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
                if (hex)
                    digits.erase(0, 1);
                // Eight digits fit in 32 bits in either base (at most FFFFFFFF or 99999999), so
                // neither stoul nor the cast can overflow.
                if (digits.empty() || digits.size() > 8)
                    fail("bad character reference");
                // stoul would accept a sign or leading space and stop quietly at a bad character,
                // so the digits are checked first.
                for (char c : digits)
                    if (!(hex ? std::isxdigit(static_cast<unsigned char>(c))
                              : std::isdigit(static_cast<unsigned char>(c))))
                        fail("bad character reference");
                appendUtf8(out, static_cast<std::uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10)));
            } else
                fail("unknown entity");
            // Continues after the ';', since the loop's own increment steps past it.
            i = semi;
        }
        return out;
    }

    // Reads one element and calls itself for the members of arrays and dictionaries. selfClosed_
    // must be read before any nested call, because the next openTag overwrites it.
    PlistValue value(int depth) {
        if (depth > MaxDepth)
            fail("plist nested too deeply");
        std::string tag = openTag();
        if (tag == "true" || tag == "false") {
            if (!selfClosed_)
                closeTag(tag);
            return tag == "true";
        }
        // An empty element has a meaning for containers, strings and data. "<integer/>", "<real/>"
        // and "<date/>" hold nothing to convert and are refused.
        if (selfClosed_) {
            if (tag == "dict")
                return PlistValue::Dictionary{};
            if (tag == "array")
                return PlistValue::Array{};
            if (tag == "string")
                return std::string();
            if (tag == "data")
                return PlistValue::Data{};
            fail("empty <" + tag + ">");
        }
        if (tag == "string")
            return text(tag);
        if (tag == "integer") {
            std::string t = text(tag);
            try {
                std::size_t used = 0;
                long long v = std::stoll(t, &used, 10);
                // stoll stops at the first character it can't use, so "12abc" would pass as 12
                // without this comparison.
                if (used != t.size())
                    fail("bad integer");
                // The cast picks the int64_t constructor; where int64_t is long, a long long would
                // be ambiguous among the bool, int, int64_t and double ones.
                return std::int64_t(v);
            } catch (const std::logic_error &) {
                fail("bad integer \"" + t + "\"");
            }
        }
        if (tag == "real") {
            std::string t = text(tag);
            try {
                std::size_t used = 0;
                double v = std::stod(t, &used);
                if (used != t.size())
                    fail("bad real");
                return v;
            } catch (const std::logic_error &) {
                fail("bad real \"" + t + "\"");
            }
        }
        if (tag == "date")
            return PlistValue::Date{parseDate(text(tag))};
        if (tag == "data")
            return unbase64(text(tag));
        if (tag == "array") {
            PlistValue::Array a;
            for (;;) {
                // Comments must be skipped before the test for "</", or one placed after the last
                // item would be taken for another item.
                skipMisc();
                if (startsWith("</")) {
                    closeTag(tag);
                    return a;
                }
                a.push_back(value(depth + 1));
            }
        }
        if (tag == "dict") {
            PlistValue::Dictionary d;
            for (;;) {
                skipMisc();
                if (startsWith("</")) {
                    closeTag(tag);
                    return d;
                }
                if (openTag() != "key")
                    fail("expected <key> in <dict>");
                // "<key/>" stands for the empty key and has no closing tag to read.
                std::string key = selfClosed_ ? std::string() : text("key");
                skipMisc();
                // A repeated key replaces the earlier value, so the last one wins.
                d[key] = value(depth + 1);
            }
        }
        fail("unknown element <" + tag + ">");
    }

    // A view, not a copy: the caller's text must outlive the reader. The values built from it own
    // their strings.
    std::string_view s_;
    std::size_t pos_ = 0;
    bool selfClosed_ = false;
};

// ---- OpenStep text ----
class OpenStepReader {
public:
    explicit OpenStepReader(std::string_view text) : s_(text) {}

    // Tries the brace-less form first unless the text opens with '{' or '('. For the single word
    // `hello`, entries reads it as a key, fails for lack of '=', and the position is restored so
    // that value reads it as a string.
    PlistValue document() {
        skip();
        PlistValue v;
        // A ".strings" file is a dictionary without its braces.
        std::size_t save = pos_;
        if (pos_ < s_.size() && s_[pos_] != '{' && s_[pos_] != '(') {
            try {
                v = entries(0, '\0');
                skip();
                // The brace-less reading counts only if it uses up the whole text. When it fails
                // its message is dropped, so the error a caller sees comes from the second
                // reading: `a = 1; b` reports content after the value.
                if (pos_ == s_.size())
                    return v;
            } catch (const std::invalid_argument &) {
            }
            pos_ = save;
        }
        v = value(0);
        skip();
        if (pos_ != s_.size())
            fail("content after the value");
        return v;
    }

private:
    void skip() {
        for (;;) {
            while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_])))
                ++pos_;
            if (s_.substr(pos_, 2) == "//") {
                std::size_t nl = s_.find('\n', pos_);
                // Stops on the newline itself, which the whitespace loop then consumes. A comment
                // on the last line may end with the text.
                pos_ = nl == std::string_view::npos ? s_.size() : nl;
            } else if (s_.substr(pos_, 2) == "/*") {
                std::size_t end = s_.find("*/", pos_ + 2);
                if (end == std::string_view::npos)
                    fail("unterminated comment");
                pos_ = end + 2;
            } else
                return;
        }
    }
    void expect(char c) {
        skip();
        if (pos_ >= s_.size() || s_[pos_] != c)
            fail(std::string("expected '") + c + "'");
        ++pos_;
    }
    // Characters allowed in an unquoted string. '/' is among them and string() does not look for
    // comments inside a word, so `a//b` is one string; comments count only between tokens.
    static bool bare(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_$+/:.-", c) != nullptr;
    }
    std::string string() {
        skip();
        if (pos_ >= s_.size())
            fail("expected a string");
        if (s_[pos_] == '"') {
            ++pos_;
            std::string out;
            while (pos_ < s_.size() && s_[pos_] != '"') {
                char c = s_[pos_++];
                if (c == '\\') {
                    if (pos_ >= s_.size())
                        fail("bad escape");
                    char e = s_[pos_++];
                    // \n and \t become control characters; any other escaped character stands for
                    // itself, which covers \" and \\.
                    out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else
                    out += c;
            }
            if (pos_ >= s_.size())
                fail("unterminated string");
            ++pos_;
            return out;
        }
        std::size_t start = pos_;
        while (pos_ < s_.size() && bare(s_[pos_]))
            ++pos_;
        // Without this check a stray character such as ';' would give an empty string and leave
        // the position where it was.
        if (start == pos_)
            fail("expected a string");
        return std::string(s_.substr(start, pos_ - start));
    }
    // Reads `key = value;` pairs, and the ';' is required after the last one too. `close` is '}'
    // inside braces, where the end of the text is an error, or '\0' for the brace-less form, where
    // it ends the dictionary.
    PlistValue entries(int depth, char close) {
        PlistValue::Dictionary d;
        for (;;) {
            skip();
            if (pos_ >= s_.size()) {
                if (close)
                    fail("unterminated dictionary");
                return d;
            }
            if (close && s_[pos_] == close) {
                ++pos_;
                return d;
            }
            std::string key = string();
            expect('=');
            d[key] = value(depth + 1);
            expect(';');
        }
    }
    // The first character chooses the kind: '{' dictionary, '(' array, '<' hex data, anything else
    // a string. This form has no numbers or Booleans, so `count = 5;` holds the string "5".
    PlistValue value(int depth) {
        if (depth > MaxDepth)
            fail("plist nested too deeply");
        skip();
        if (pos_ >= s_.size())
            fail("expected a value");
        char c = s_[pos_];
        if (c == '{') {
            ++pos_;
            return entries(depth, '}');
        }
        if (c == '(') {
            ++pos_;
            PlistValue::Array a;
            skip();
            if (pos_ < s_.size() && s_[pos_] == ')') {
                ++pos_;
                return a;
            }
            for (;;) {
                a.push_back(value(depth + 1));
                skip();
                if (pos_ < s_.size() && s_[pos_] == ',') {
                    ++pos_;
                    skip();
                    // A comma may be followed directly by ')', so `(a, b,)` has two items.
                    if (pos_ < s_.size() && s_[pos_] == ')') {
                        ++pos_;
                        return a;
                    }
                    continue;
                }
                expect(')');
                return a;
            }
        }
        if (c == '<') {
            std::size_t end = s_.find('>', pos_);
            if (end == std::string_view::npos)
                fail("unterminated data");
            PlistValue::Data data;
            // Holds the high digit of a byte until its partner arrives; -1 means none is pending,
            // since 0 is a valid digit. In `<0fbd>`, 0 and 15 make 0x0F, then 11 and 13 make 0xBD.
            // Space between digits is ignored.
            int half = -1;
            for (char h : s_.substr(pos_ + 1, end - pos_ - 1)) {
                if (std::isspace(static_cast<unsigned char>(h)))
                    continue;
                if (!std::isxdigit(static_cast<unsigned char>(h)))
                    fail("bad data");
                int v = std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10);
                if (half < 0)
                    half = v;
                else {
                    data.push_back(static_cast<std::uint8_t>(half << 4 | v));
                    half = -1;
                }
            }
            pos_ = end + 1;
            return data;
        }
        return string();
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

// Appends one value as XML, calling itself one tab deeper for members. Text and data stay on the
// line of their tags, because the reader keeps whitespace inside a string. Dictionaries come out
// in key order, that of the map, whatever order they were read in.
void writeXml(std::string &out, const PlistValue &v, int indent) {
    std::string pad(indent, '\t');
    std::visit(
        [&](const auto &x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool>)
                out += pad + (x ? "<true/>\n" : "<false/>\n");
            else if constexpr (std::is_same_v<T, std::int64_t>)
                out += pad + "<integer>" + std::to_string(x) + "</integer>\n";
            else if constexpr (std::is_same_v<T, double>) {
                char buf[64];
                // 17 significant digits are enough to read back the same double. 1.0 prints as
                // "1", but the <real> tag keeps it apart from an integer.
                std::snprintf(buf, sizeof buf, "%.17g", x);
                out += pad + "<real>" + buf + "</real>\n";
            } else if constexpr (std::is_same_v<T, std::string>)
                out += pad + "<string>" + Base::Text::markupEscaped(x) + "</string>\n";
            else if constexpr (std::is_same_v<T, PlistValue::Data>)
                out += pad + "<data>" + base64(x) + "</data>\n";
            else if constexpr (std::is_same_v<T, PlistValue::Date>)
                out += pad + "<date>" + formatDate(x.secondsSince2001) + "</date>\n";
            else if constexpr (std::is_same_v<T, PlistValue::Array>) {
                out += pad + "<array>\n";
                for (const auto &item : x)
                    writeXml(out, item, indent + 1);
                out += pad + "</array>\n";
            } else {
                out += pad + "<dict>\n";
                for (const auto &[key, item] : x) {
                    out += pad + "\t<key>" + Base::Text::markupEscaped(key) + "</key>\n";
                    writeXml(out, item, indent + 1);
                }
                out += pad + "</dict>\n";
            }
        },
        v.storage());
}

// The reverse of toJson, with the same depth limit as the text readers. Null has no counterpart in
// the variant and throws, even deep inside an array or object.
PlistValue fromJsonAt(const nlohmann::json &j, int depth) {
    if (depth > MaxDepth)
        throw std::invalid_argument("value nested too deeply");
    switch (j.type()) {
    case nlohmann::json::value_t::boolean:
        return j.get<bool>();
    case nlohmann::json::value_t::number_integer:
        return j.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
        auto u = j.get<std::uint64_t>();
        // Unsigned numbers up to INT64_MAX stay integers. A larger one such as 9223372036854775808
        // (2^63) would not fit int64_t, so it becomes a double and may lose its low digits.
        if (u > std::uint64_t(INT64_MAX))
            return double(u);
        return std::int64_t(u);
    }
    case nlohmann::json::value_t::number_float:
        return j.get<double>();
    case nlohmann::json::value_t::string:
        return j.get<std::string>();
    case nlohmann::json::value_t::binary: {
        const auto &b = j.get_binary();
        // Subtype 1 marks a date and must hold exactly one double; binary with another subtype or
        // none is plain data.
        if (b.has_subtype() && b.subtype() == 1) {
            if (b.size() != sizeof(double))
                throw std::invalid_argument("bad date value");
            double d;
            // Copies the bytes in the machine's own order, as toJson writes them, so both ends
            // must agree on byte order. memcpy also avoids reading a double from a buffer that may
            // not be aligned for one.
            std::memcpy(&d, b.data(), sizeof d);
            return PlistValue::Date{d};
        }
        return PlistValue::Data(b.begin(), b.end());
    }
    case nlohmann::json::value_t::array: {
        PlistValue::Array a;
        for (const auto &item : j)
            a.push_back(fromJsonAt(item, depth + 1));
        return a;
    }
    case nlohmann::json::value_t::object: {
        PlistValue::Dictionary d;
        for (const auto &[key, item] : j.items())
            d[key] = fromJsonAt(item, depth + 1);
        return d;
    }
    default:
        throw std::invalid_argument("null has no property-list form");
    }
}

} // namespace

// The pointer refers into this value's own map, so it is valid only while this value lives and the
// entry is not removed.
const PlistValue *PlistValue::find(const std::string &key) const {
    const auto *d = get<Dictionary>();
    if (!d)
        return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

// Does no conversion: an integer 5 under the key gives nullopt, just as a missing key does. The
// result is a copy.
std::optional<std::string> PlistValue::string(const std::string &key) const {
    const PlistValue *v = find(key);
    if (!v || !v->is<std::string>())
        return std::nullopt;
    return *v->get<std::string>();
}

// Builds the JSON recursively. Unlike the XML form, a date keeps its fraction of a second, since
// the double's bytes are copied unchanged.
nlohmann::json PlistValue::toJson() const {
    return std::visit(
        [](const auto &x) -> nlohmann::json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Data>)
                return nlohmann::json::binary(std::vector<std::uint8_t>(x), 0);
            else if constexpr (std::is_same_v<T, Date>) {
                std::vector<std::uint8_t> bytes(sizeof(double));
                std::memcpy(bytes.data(), &x.secondsSince2001, sizeof(double));
                return nlohmann::json::binary(std::move(bytes), 1);
            } else if constexpr (std::is_same_v<T, Array>) {
                nlohmann::json a = nlohmann::json::array();
                for (const auto &item : x)
                    a.push_back(item.toJson());
                return a;
            } else if constexpr (std::is_same_v<T, Dictionary>) {
                nlohmann::json o = nlohmann::json::object();
                for (const auto &[key, item] : x)
                    o[key] = item.toJson();
                return o;
            } else
                return x;
        },
        value_);
}

PlistValue PlistValue::fromJson(const nlohmann::json &j) {
    return fromJsonAt(j, 0);
}

// Chooses the reader by the first characters, after dropping a UTF-8 byte order mark. '<' alone
// does not decide it, because OpenStep data such as `<0fbd>` starts the same way; "<?", "<!" or
// "<plist" must follow the leading whitespace for the text to count as XML.
PlistValue PlistValue::parse(std::string_view text, bool allowOpenStep) {
    if (text.substr(0, 6) == "bplist")
        fail("binary property lists are not supported");
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && text[first] == '<' && text.substr(first, 2) != "<>" &&
        (text.substr(first, 2) == "<?" || text.substr(first, 2) == "<!" || text.substr(first, 6) == "<plist"))
        return XmlReader(text).document();
    if (!allowOpenStep)
        fail("not an XML property list");
    return OpenStepReader(text).document();
}

// Writes the header, then the tree at indent 0 inside <plist>, in a form that parse takes back
// through XmlReader.
std::string PlistValue::toXml() const {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n";
    writeXml(out, *this, 0);
    out += "</plist>\n";
    return out;
}

} // namespace SystemValues
