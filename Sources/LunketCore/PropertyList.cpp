/*
 * Parses old-style property list text into a tree of strings, arrays and dictionaries by recursive
 * descent. A reader walks one shared position through the text: the value reader looks at the next
 * character and hands over to the string, array or dictionary reader, and the last two call it
 * again for their contents. Any failure throws with the line of the current position, so no
 * partial tree reaches the caller.
 */
#include "LunketCore/PropertyList.h"

#include "Base/Text.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace LunketCore {

// The base is initialised before the members, so the message is built from `reason` while it still
// holds its text; only then is it moved into `reason_`.
PropertyListError::PropertyListError(std::size_t line, std::string reason)
    : Base::DomainError("NSCocoaErrorDomain", 3840,
                        "属性列表无效（第 " + std::to_string(line) + " 行）：" + reason),
      line_(line), reason_(std::move(reason)) {}

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A string holding any other character must be quoted. The slash is allowed, so `a//b` is one
// string, while `//` where a value should start has already been skipped as a comment.
bool isUnquoted(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

// Three bytes are enough here: four hex digits reach at most 0xFFFF and three octal digits at most
// 511. For example 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
void appendUtf8(std::string &out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

} // namespace

class PropertyList::Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    PropertyList document() {
        if (!Base::Text::isValidUtf8(text_))
            fail("不是有效的 UTF-8 文本");
        auto value = readValue(0);
        skipSpace();
        if (position_ < text_.size())
            fail("值之后还有多余的内容");
        return value;
    }

private:
    [[noreturn]] void fail(std::string reason) const {
        const auto line =
            1 + std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(position_), '\n');
        throw PropertyListError(static_cast<std::size_t>(line), std::move(reason));
    }

    bool atEnd() const { return position_ >= text_.size(); }
    char peek() const { return text_[position_]; }

    void skipSpace() {
        while (!atEnd()) {
            if (isSpace(peek())) {
                ++position_;
            } else if (text_.substr(position_, 2) == "//") {
                // Stops on the newline itself, which the next turn skips as white space; a comment
                // on the last line runs to the end of the text.
                const auto end = text_.find('\n', position_);
                position_ = end == std::string_view::npos ? text_.size() : end;
            } else if (text_.substr(position_, 2) == "/*") {
                const auto end = text_.find("*/", position_ + 2);
                if (end == std::string_view::npos)
                    fail("注释没有结束");
                position_ = end + 2;
            } else {
                return;
            }
        }
    }

    void expect(char c, const char *what) {
        skipSpace();
        if (atEnd() || peek() != c)
            fail(std::string("缺少“") + c + "”" + what);
        ++position_;
    }

    PropertyList readValue(std::size_t depth) {
        skipSpace();
        if (atEnd())
            fail("内容意外结束");
        const char c = peek();
        if (c == '(' || c == '{') {
            // `depth` is the number of containers already open. With a limit of 32, the 32nd
            // nested container arrives with 31 and is read; the 33rd arrives with 32 and is
            // refused before recursing.
            if (depth >= maxDepth)
                fail("嵌套超过 " + std::to_string(maxDepth) + " 层");
            return c == '(' ? readArray(depth + 1) : readDictionary(depth + 1);
        }
        if (c == '"' || c == '\'' || isUnquoted(c)) {
            PropertyList value(Kind::string);
            value.string_ = readString();
            return value;
        }
        if (c == '<')
            fail("不支持数据值");
        fail(std::string("意外的字符“") + c + "”");
    }

    PropertyList readArray(std::size_t depth) {
        PropertyList array(Kind::array);
        ++position_; // (
        skipSpace();
        // The end of the text also enters the loop, so that `readValue` reports it instead of
        // `peek` reading past the end. `()` is empty and `(a, b,)` has two elements, but `(,)`
        // fails because a comma cannot start a value.
        while (atEnd() || peek() != ')') {
            array.values_.push_back(readValue(depth));
            skipSpace();
            if (!atEnd() && peek() == ',') {
                ++position_; // a comma may also follow the last element
                skipSpace();
            } else if (atEnd() || peek() != ')') {
                fail("数组元素之间缺少“,”");
            }
        }
        ++position_; // )
        return array;
    }

    PropertyList readDictionary(std::size_t depth) {
        PropertyList dictionary(Kind::dictionary);
        ++position_; // {
        for (skipSpace(); atEnd() || peek() != '}'; skipSpace()) {
            if (atEnd())
                fail("内容意外结束");
            // Without this test `readString` would return an empty key for a stray character and
            // consume nothing.
            if (!(peek() == '"' || peek() == '\'' || isUnquoted(peek())))
                fail("字典的键应为字符串");
            auto key = readString();
            if (std::find(dictionary.keys_.begin(), dictionary.keys_.end(), key) != dictionary.keys_.end())
                fail("字典的键“" + key + "”重复");
            expect('=', "（字典的键之后）");
            // The key is added only after its value has been read, and both are appended in the
            // same pass, which keeps `keys_` and `values_` parallel. The semicolon is required
            // after the last pair too.
            dictionary.values_.push_back(readValue(depth));
            dictionary.keys_.push_back(std::move(key));
            expect(';', "（字典的值之后）");
        }
        ++position_; // }
        return dictionary;
    }

    // The caller must have seen a quote or an unquoted character. A quoted string ends only at the
    // quote that opened it, so the other kind is plain text inside, and raw newlines are kept.
    std::string readString() {
        const char quote = peek();
        if (quote != '"' && quote != '\'') {
            const auto start = position_;
            while (!atEnd() && isUnquoted(peek()))
                ++position_;
            return std::string(text_.substr(start, position_ - start));
        }
        ++position_;
        std::string result;
        while (true) {
            if (atEnd())
                fail("字符串没有结束");
            const char c = text_[position_++];
            if (c == quote)
                return result;
            if (c != '\\') {
                result += c;
                continue;
            }
            if (atEnd())
                fail("字符串没有结束");
            readEscape(result);
        }
    }

    void readEscape(std::string &out) {
        const char c = text_[position_++];
        switch (c) {
        case 'a':
            out += '\a';
            return;
        case 'b':
            out += '\b';
            return;
        case 'f':
            out += '\f';
            return;
        case 'n':
            out += '\n';
            return;
        case 'r':
            out += '\r';
            return;
        case 't':
            out += '\t';
            return;
        case 'v':
            out += '\v';
            return;
        case 'U': {
            std::uint32_t codePoint = 0;
            // Exactly four digits are taken, so `\U00e91` is U+00E9 followed by the text `1`.
            // Surrogates are refused below, even as a pair, because they have no valid UTF-8 form.
            for (int i = 0; i < 4; ++i) {
                const int digit = atEnd() ? -1 : Base::Text::hexDigitValue(peek());
                if (digit < 0)
                    fail("\\U 之后应有 4 位十六进制数字");
                codePoint = codePoint * 16 + static_cast<std::uint32_t>(digit);
                ++position_;
            }
            if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
                fail("\\U 转义不能是代理码位");
            appendUtf8(out, codePoint);
            return;
        }
        default:
            break;
        }
        // Takes one to three octal digits and leaves a fourth as text: `\1012` gives 8 * 8 + 1 =
        // 65, the letter A, then `2`. The value is appended as a code point, so from 128 up it
        // becomes two bytes.
        if (c >= '0' && c <= '7') {
            std::uint32_t value = static_cast<std::uint32_t>(c - '0');
            for (int i = 0; i < 2 && !atEnd() && peek() >= '0' && peek() <= '7'; ++i)
                value = value * 8 + static_cast<std::uint32_t>(text_[position_++] - '0');
            appendUtf8(out, value);
            return;
        }
        // Any other escaped character stands for itself (\" \' \\ and the rest).
        out += c;
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

// The reader only views `text`, which has to outlive this call but not the result, whose strings
// are copies.
PropertyList PropertyList::parse(std::string_view text) {
    return Reader(text).document();
}

} // namespace LunketCore
