#include "Base/JsonWriter.h"

#include "Base/Text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace Base::Json {

namespace {

[[noreturn]] void failWrite(std::string description) {
    throw Error(errorDomain, writeErrorCode, std::move(description));
}

[[noreturn]] void misuse(const char *what) {
    throw std::logic_error(std::string("JSON writer: ") + what);
}

template <typename Number> void appendDecimal(std::string &out, Number value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendDouble(std::string &out, double value) {
    if (!std::isfinite(value))
        failWrite("JSON 不能写入非有限数字");
    // A whole double within the 64-bit integer ranges is written as that integer, so 1.0 and 1
    // give the same bytes and -0.0 gives "0".
    if (std::trunc(value) == value) {
        if (value >= -twoTo63 && value < twoTo63) {
            appendDecimal(out, static_cast<std::int64_t>(value));
            return;
        }
        if (value >= 0 && value < twoTo64) {
            appendDecimal(out, static_cast<std::uint64_t>(value));
            return;
        }
    }
    appendDecimal(out, value);
}

// What the string writer does with each byte: most are copied as they are, in runs.
enum ByteKind : std::uint8_t { plain, escaped, slash, nonAscii };

constexpr std::array<ByteKind, 256> byteKinds = [] {
    std::array<ByteKind, 256> kinds{};
    for (std::size_t c = 0; c < 0x20; ++c)
        kinds[c] = escaped;
    kinds['"'] = kinds['\\'] = escaped;
    kinds['/'] = slash;
    for (std::size_t c = 0x80; c < 0x100; ++c)
        kinds[c] = nonAscii;
    return kinds;
}();

const char *escapeOf(unsigned char c) {
    static constexpr const char *controls[0x20] = {
        "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
        "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
        "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
        "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
    if (c < 0x20)
        return controls[c];
    if (c == '"')
        return "\\\"";
    if (c == '\\')
        return "\\\\";
    return "\\/";
}

// One pass: runs of bytes that need no escape are appended whole (most texts are one run), and
// only a text with a non-ASCII byte is checked as UTF-8. A refused text leaves its bytes behind,
// but the throw ends the writer's use.
void appendString(std::string &out, std::string_view text, bool escapeSlash) {
    out += '"';
    bool ascii = true;
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (byteKinds[c]) {
        case plain:
            continue;
        case nonAscii:
            ascii = false;
            continue;
        case slash:
            if (!escapeSlash)
                continue;
            break;
        case escaped:
            break;
        }
        out.append(text.data() + run, i - run);
        out += escapeOf(c);
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
    if (!ascii && !Text::isValidUtf8(text))
        failWrite("JSON 不能写入无效的 UTF-8 文本");
}

} // namespace

Writer::Writer(WriteOptions options) : options_(options) {}

void Writer::newline(std::size_t level) {
    if (options_.compact)
        return;
    // One append for the usual depths: a line break is written before every member.
    static constexpr std::string_view indents =
        "\n                                                                ";
    const std::size_t width = 1 + 2 * level;
    if (width <= indents.size()) {
        out_.append(indents.data(), width);
        return;
    }
    out_ += '\n';
    out_.append(2 * level, ' ');
}

void Writer::beforeValue() {
    if (depth_ == 0) {
        if (rootWritten_)
            misuse("a second value at the top level");
        rootWritten_ = true;
        return;
    }
    Frame &frame = top();
    if (frame.isObject) {
        if (!frame.keyPending)
            misuse("a value in an object without its key");
        frame.keyPending = false;
        return;
    }
    if (!frame.empty)
        out_ += ',';
    frame.empty = false;
    newline(depth_);
}

void Writer::key(std::string_view key) {
    if (depth_ == 0 || !top().isObject || top().keyPending)
        misuse("a key where none is due");
    Frame &frame = top();
    if (!frame.empty) {
        if (std::string_view(frame.lastKey) >= key)
            misuse("keys out of byte order or repeated");
        out_ += ',';
    }
    frame.empty = false;
    frame.keyPending = true;
    frame.lastKey.assign(key);
    newline(depth_);
    appendString(out_, key, options_.escapeSlash);
    out_ += options_.compact ? ":" : ": ";
}

void Writer::open(bool isObject, char bracket) {
    beforeValue();
    out_ += bracket;
    if (depth_ == frames_.size())
        frames_.emplace_back();
    Frame &frame = frames_[depth_++];
    frame.isObject = isObject;
    frame.empty = true;
    frame.keyPending = false;
}

void Writer::close(bool isObject, char bracket) {
    if (depth_ == 0 || top().isObject != isObject || top().keyPending)
        misuse("a container ended where none is open");
    const bool empty = top().empty;
    --depth_;
    if (!empty)
        newline(depth_);
    out_ += bracket;
}

void Writer::beginObject() {
    open(true, '{');
}

void Writer::endObject() {
    close(true, '}');
}

void Writer::beginArray() {
    open(false, '[');
}

void Writer::endArray() {
    close(false, ']');
}

void Writer::null() {
    beforeValue();
    out_ += "null";
}

void Writer::value(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
}

void Writer::value(std::int64_t value) {
    beforeValue();
    appendDecimal(out_, value);
}

void Writer::value(std::uint64_t value) {
    beforeValue();
    appendDecimal(out_, value);
}

void Writer::value(double value) {
    beforeValue();
    appendDouble(out_, value);
}

void Writer::value(std::string_view text) {
    beforeValue();
    appendString(out_, text, options_.escapeSlash);
}

std::string Writer::take() {
    if (depth_ != 0 || !rootWritten_)
        misuse("the value is not complete");
    rootWritten_ = false;
    return std::exchange(out_, {});
}

} // namespace Base::Json
