#include "Base/JsonWriter.h"

#include "Base/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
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

constexpr std::size_t longestNumber = 32;

template <typename Number> char *writeDecimal(char *at, Number value) {
    return std::to_chars(at, at + longestNumber, value).ptr;
}

char *writeDouble(char *at, double value) {
    if (!std::isfinite(value))
        failWrite("JSON 不能写入非有限数字");
    // A whole double within the 64-bit integer ranges is written as that integer, so 1.0 and 1
    // give the same bytes and -0.0 gives "0".
    if (std::trunc(value) == value) {
        if (value >= -twoTo63 && value < twoTo63)
            return writeDecimal(at, static_cast<std::int64_t>(value));
        if (value >= 0 && value < twoTo64)
            return writeDecimal(at, static_cast<std::uint64_t>(value));
    }
    return writeDecimal(at, value);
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

std::string_view escapeOf(unsigned char c) {
    static constexpr std::string_view controls[0x20] = {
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

constexpr std::size_t longestEscape = 6;

// Eight bytes at a time: whether any of them needs an escape (a control character, a quote, a
// backslash, a slash when those are escaped). Exact for "any", which is all that is asked.
constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highBits = 0x8080808080808080ULL;

constexpr std::uint64_t zeroByteIn(std::uint64_t word) {
    return (word - ones) & ~word & highBits;
}

constexpr std::uint64_t needsEscape(std::uint64_t word, bool escapeSlash) {
    const std::uint64_t control = (word - 0x20 * ones) & ~word & highBits;
    std::uint64_t found = control | zeroByteIn(word ^ ('"' * ones)) | zeroByteIn(word ^ ('\\' * ones));
    if (escapeSlash)
        found |= zeroByteIn(word ^ ('/' * ones));
    return found;
}

std::uint64_t wordAt(const unsigned char *bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    return word;
}

// The bytes of a text shorter than a word in one word, some of them twice, padded with blanks
// (which need nothing); loaded in pieces, since a copy through memory would stall the load.
std::uint64_t shortWord(const unsigned char *bytes, std::size_t size) {
    if (size >= 4) {
        std::uint32_t first, last;
        std::memcpy(&first, bytes, 4);
        std::memcpy(&last, bytes + size - 4, 4);
        return first | std::uint64_t{last} << 32;
    }
    const std::uint64_t blanks = ' ' * ones;
    if (size >= 2) {
        std::uint16_t first, last;
        std::memcpy(&first, bytes, 2);
        std::memcpy(&last, bytes + size - 2, 2);
        return (blanks & ~0xFFFFFFFFULL) | first | std::uint64_t{last} << 16;
    }
    return size == 1 ? (blanks & ~0xFFULL) | bytes[0] : blanks;
}

// Whether `key` comes after `last` in byte order; the first bytes mostly differ, and decide it
// without a call.
bool follows(std::string_view key, std::string_view last) {
    if (!key.empty() && !last.empty() && key[0] != last[0])
        return static_cast<unsigned char>(key[0]) > static_cast<unsigned char>(last[0]);
    return key > last;
}

} // namespace

Writer::Writer(WriteOptions options) : options_(options) {}

char *Writer::grow(std::size_t bytes) {
    // The string is sized only as far as it is about to be written, in steps, so a generous
    // reservation costs no more than the bytes it ends up holding.
    constexpr std::size_t step = 65536;
    const std::size_t wanted = size_ + std::max(bytes, step);
    if (wanted > out_.capacity())
        out_.reserve(std::max(wanted, 2 * out_.capacity()));
    out_.resize(wanted);
    return out_.data() + size_;
}

// One pass: runs of bytes that need no escape are copied whole (most texts are one run), found
// eight bytes at a time, and only a text with a non-ASCII byte is checked as UTF-8. A refused text
// leaves its bytes behind, but the throw ends the writer's use.
void Writer::string(std::string_view text) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t size = text.size();
    const bool escapeSlash = options_.escapeSlash;
    char *at = room(size + 2);
    *at++ = '"';
    std::uint64_t high = 0;
    std::size_t run = 0; // the first byte not yet copied
    std::size_t i = 0;
    const auto escape = [&](std::size_t position) {
        const auto sequence = escapeOf(bytes[position]);
        std::memcpy(at, bytes + run, position - run);
        at += position - run;
        commit(at);
        // The escape and the rest of the text, with its closing quote.
        at = room(longestEscape + size - position + 1);
        std::memcpy(at, sequence.data(), sequence.size());
        at += sequence.size();
        run = position + 1;
    };
    // Byte by byte only in the words that hold an escape.
    const auto escapeIn = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const auto kind = byteKinds[bytes[k]];
            if (kind == escaped || (kind == slash && escapeSlash))
                escape(k);
        }
    };
    for (; i + 8 <= size; i += 8) {
        const auto word = wordAt(bytes + i);
        high |= word;
        if (needsEscape(word, escapeSlash))
            escapeIn(i, i + 8);
    }
    if (i < size) {
        const auto word = size >= 8 ? wordAt(bytes + size - 8) : shortWord(bytes, size);
        high |= word;
        if (needsEscape(word, escapeSlash))
            escapeIn(i, size);
    }
    std::memcpy(at, bytes + run, size - run);
    at += size - run;
    *at++ = '"';
    commit(at);
    if ((high & highBits) && !Text::isValidUtf8(text))
        failWrite("JSON 不能写入无效的 UTF-8 文本");
}

// A line break is written before every member: for the usual depths it is one copy of a fixed
// size, which needs no call, with room asked for all of it.
constexpr std::string_view indents = "\n                                                                ";

char *Writer::newline(char *at, std::size_t level) const {
    if (options_.compact)
        return at;
    const std::size_t width = 1 + 2 * level;
    if (width <= indents.size()) {
        std::memcpy(at, indents.data(), indents.size());
    } else {
        *at = '\n';
        std::memset(at + 1, ' ', width - 1);
    }
    return at + width;
}

std::size_t Writer::newlineRoom(std::size_t level) const {
    return options_.compact ? 0 : std::max(1 + 2 * level, indents.size());
}

// Room for the separator and line break before a value, written; returns where the value goes.
char *Writer::beforeValue(std::size_t valueBytes) {
    if (depth_ == 0) {
        if (rootWritten_)
            misuse("a second value at the top level");
        rootWritten_ = true;
        return room(valueBytes);
    }
    Frame &frame = top();
    if (frame.isObject) {
        if (!frame.keyPending)
            misuse("a value in an object without its key");
        frame.keyPending = false;
        return room(valueBytes);
    }
    char *at = room(1 + newlineRoom(depth_) + valueBytes);
    if (!frame.empty)
        *at++ = ',';
    frame.empty = false;
    return newline(at, depth_);
}

void Writer::key(std::string_view key) {
    if (depth_ == 0 || !top().isObject || top().keyPending)
        misuse("a key where none is due");
    Frame &frame = top();
    char *at = room(1 + newlineRoom(depth_));
    if (!frame.empty) {
        if (!follows(key, frame.lastKey))
            misuse("keys out of byte order or repeated");
        *at++ = ',';
    }
    frame.empty = false;
    frame.keyPending = true;
    frame.lastKey.assign(key);
    commit(newline(at, depth_));
    string(key);
    at = room(2);
    *at++ = ':';
    if (!options_.compact)
        *at++ = ' ';
    commit(at);
}

void Writer::open(bool isObject, char bracket) {
    char *at = beforeValue(1);
    *at++ = bracket;
    commit(at);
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
    char *at = room(newlineRoom(depth_) + 1);
    if (!empty)
        at = newline(at, depth_);
    *at++ = bracket;
    commit(at);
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

void Writer::literal(std::string_view text) {
    char *at = beforeValue(text.size());
    std::memcpy(at, text.data(), text.size());
    commit(at + text.size());
}

void Writer::null() {
    literal("null");
}

void Writer::value(bool value) {
    literal(value ? "true" : "false");
}

void Writer::value(std::int64_t value) {
    commit(writeDecimal(beforeValue(longestNumber), value));
}

void Writer::value(std::uint64_t value) {
    commit(writeDecimal(beforeValue(longestNumber), value));
}

void Writer::value(double value) {
    commit(writeDouble(beforeValue(longestNumber), value));
}

void Writer::value(std::string_view text) {
    commit(beforeValue(0));
    string(text);
}

std::string Writer::take() {
    if (depth_ != 0 || !rootWritten_)
        misuse("the value is not complete");
    rootWritten_ = false;
    out_.resize(size_);
    size_ = 0;
    return std::exchange(out_, {});
}

} // namespace Base::Json
