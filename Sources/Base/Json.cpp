#include "Base/Json.h"

#include "Base/JsonWriter.h"
#include "Base/Text.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Base::Json {

namespace {

constexpr std::int64_t decodeErrorCode = 1;

// Nesting deeper than this is refused, as the platform's JSON reader does.
constexpr std::size_t maxDepth = 512;

// nlohmann's DOM builder, but remembering where the first error was instead of throwing its
// English message: the reader's messages are ours.
class StrictDomBuilder {
public:
    explicit StrictDomBuilder(Value &result) : dom_(result, false) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(Value::number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(Value::number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(Value::number_float_t value, const std::string &text) {
        return dom_.number_float(value, text);
    }
    bool string(std::string &value) { return dom_.string(value); }
    bool binary(Value::binary_t &value) { return dom_.binary(value); }
    bool start_object(std::size_t elements) { return dom_.start_object(elements); }
    bool key(std::string &value) { return dom_.key(value); }
    bool end_object() { return dom_.end_object(); }
    bool start_array(std::size_t elements) { return dom_.start_array(elements); }
    bool end_array() { return dom_.end_array(); }
    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &) {
        errorPosition_ = position;
        return false;
    }

    std::optional<std::size_t> errorPosition() const { return errorPosition_; }

private:
    nlohmann::detail::json_sax_dom_parser<Value> dom_;
    std::optional<std::size_t> errorPosition_;
};

// The byte (1-based) of the first opening bracket nested deeper than `maxDepth`, if any. A
// plain scan, so a 5 MB run of "[" is refused at once instead of being built as a value that a
// recursive walk (nlohmann's operator==, dump) could not survive.
std::optional<std::size_t> tooDeep(std::string_view bytes) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return i + 1;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

// The bytes of the UTF-8 character starting at `at`, when it is whole before `end`; 1 for a byte
// that starts none (an editor shows it as one replacement character).
std::size_t characterLength(std::string_view bytes, std::size_t at, std::size_t end) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                                                              : 1;
    if (at + length > end)
        return 1;
    for (std::size_t next = at + 1; next < at + length; ++next)
        if ((static_cast<unsigned char>(bytes[next]) & 0xC0) != 0x80)
            return 1;
    return length;
}

// The parse error at the 1-based byte `position`, said as an editor shows it: line and column from
// 1, the column counted in characters. A line ends at LF, CR LF or a lone CR; the byte order mark
// the reader skips is no column.
[[noreturn]] void failParse(std::string_view bytes, std::size_t position) {
    const std::size_t end = std::min(position - 1, bytes.size());
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t at = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (at < end) {
        const char c = bytes[at];
        if (c == '\n' || (c == '\r' && (at + 1 == bytes.size() || bytes[at + 1] != '\n'))) {
            ++line;
            column = 1;
            ++at;
            continue;
        }
        at += characterLength(bytes, at, end);
        ++column;
    }
    throw DecodeError("JSON 格式无效（第 " + std::to_string(line) + " 行第 " + std::to_string(column) +
                      " 列）");
}

} // namespace

DecodeError::DecodeError(std::string description)
    : Error(errorDomain, decodeErrorCode, std::move(description)) {}

Value parse(std::string_view bytes) {
    if (const auto position = tooDeep(bytes))
        failParse(bytes, *position);
    Value result;
    StrictDomBuilder builder(result);
    const bool ok =
        Value::sax_parse(bytes.begin(), bytes.end(), &builder, nlohmann::json::input_format_t::json,
                         /*strict=*/true, /*ignore_comments=*/false);
    if (!ok || builder.errorPosition()) {
        // nlohmann counts the offending character as read; report the 1-based byte it stopped at.
        failParse(bytes, builder.errorPosition().value_or(bytes.size()));
    }
    // The reader takes a NUL for the end of the text and ignores what follows it. A JSON text holds
    // no raw NUL anywhere, so the first one is the first byte after the value that is not white
    // space.
    if (const auto nul = bytes.find('\0'); nul != std::string_view::npos)
        failParse(bytes, nul + 1);
    return result;
}

std::optional<Value> parseOrNothing(std::string_view bytes) {
    try {
        return parse(bytes);
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

std::string childPath(const std::string &path, std::string_view key) {
    if (path.empty())
        return std::string(key);
    std::string result = path;
    result += '.';
    result += key;
    return result;
}

std::string elementPath(const std::string &path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

// MARK: Reader

Reader::Reader(const Value &value, std::string path) : value_(&value), path_(std::move(path)) {}

void Reader::fail(std::string_view problem) const {
    if (path_.empty())
        throw DecodeError(std::string(problem));
    // A key is the document's own text, of any length and holding any character.
    throw DecodeError(Text::shownLine(path_) + "：" + std::string(problem));
}

bool Reader::has(std::string_view key) const {
    if (!value_->is_object())
        return false;
    const auto it = value_->find(key);
    return it != value_->end() && !it->is_null();
}

std::string Reader::string() const {
    if (!value_->is_string())
        fail("应为字符串");
    return value_->get_ref<const Value::string_t &>();
}

Uuid Reader::uuid() const {
    const auto id = Uuid::parse(string());
    if (!id)
        fail("不是有效的 UUID");
    return *id;
}

bool Reader::boolean() const {
    if (!value_->is_boolean())
        fail("应为布尔值");
    return value_->get<bool>();
}

double Reader::number() const {
    switch (value_->type()) {
    case Value::value_t::number_integer:
        return static_cast<double>(value_->get<std::int64_t>());
    case Value::value_t::number_unsigned:
        return static_cast<double>(value_->get<std::uint64_t>());
    case Value::value_t::number_float: {
        const double d = value_->get<double>();
        if (!std::isfinite(d))
            fail("应为数字");
        return d;
    }
    default:
        fail("应为数字");
    }
}

std::int64_t Reader::int64(std::int64_t min, std::int64_t max) const {
    std::int64_t result = 0;
    switch (value_->type()) {
    case Value::value_t::number_integer:
        result = value_->get<std::int64_t>();
        break;
    case Value::value_t::number_unsigned: {
        const auto u = value_->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            fail("超出范围");
        result = static_cast<std::int64_t>(u);
        break;
    }
    case Value::value_t::number_float: {
        const double d = value_->get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d)
            fail("应为整数");
        if (d < -twoTo63 || d >= twoTo63)
            fail("超出范围");
        result = static_cast<std::int64_t>(d);
        break;
    }
    default:
        fail("应为整数");
    }
    if (result < min || result > max)
        fail("超出范围");
    return result;
}

std::uint64_t Reader::uint64(std::uint64_t max) const {
    std::uint64_t result = 0;
    switch (value_->type()) {
    case Value::value_t::number_integer: {
        const auto i = value_->get<std::int64_t>();
        if (i < 0)
            fail("超出范围");
        result = static_cast<std::uint64_t>(i);
        break;
    }
    case Value::value_t::number_unsigned:
        result = value_->get<std::uint64_t>();
        break;
    case Value::value_t::number_float: {
        const double d = value_->get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d)
            fail("应为整数");
        if (d < 0 || d >= twoTo64)
            fail("超出范围");
        result = static_cast<std::uint64_t>(d);
        break;
    }
    default:
        fail("应为整数");
    }
    if (result > max)
        fail("超出范围");
    return result;
}

void Reader::expectObject() const {
    if (!value_->is_object())
        fail("应为对象");
}

void Reader::expectArray() const {
    if (!value_->is_array())
        fail("应为数组");
}

std::size_t Reader::size() const {
    expectArray();
    return value_->size();
}

Reader Reader::operator[](std::size_t index) const {
    expectArray();
    if (index >= value_->size())
        Reader(*value_, elementPath(path_, index)).fail("缺少必需的值");
    return Reader((*value_)[index], elementPath(path_, index));
}

Reader Reader::required(std::string_view key) const {
    if (auto member = optional(key))
        return *member;
    Reader(*value_, childPath(path_, key)).fail("缺少必需的值");
}

std::optional<Reader> Reader::optional(std::string_view key) const {
    expectObject();
    const auto it = value_->find(key);
    if (it == value_->end() || it->is_null())
        return std::nullopt;
    return Reader(*it, childPath(path_, key));
}

std::optional<std::string> Reader::optionalString(std::string_view key) const {
    if (auto r = optional(key))
        return r->string();
    return std::nullopt;
}

std::optional<bool> Reader::optionalBool(std::string_view key) const {
    if (auto r = optional(key))
        return r->boolean();
    return std::nullopt;
}

std::optional<double> Reader::optionalNumber(std::string_view key) const {
    if (auto r = optional(key))
        return r->number();
    return std::nullopt;
}

// MARK: Writer

std::string write(const Value &value, const WriteOptions &options) {
    Writer writer(options);
    // Iterative, so a value nested millions deep (which nlohmann's parser accepts) cannot overflow
    // the stack.
    struct Frame {
        bool isObject;
        Value::const_iterator next, end;
    };
    std::vector<Frame> stack;
    const auto begin = [&](const Value &current) {
        switch (current.type()) {
        case Value::value_t::object:
            writer.beginObject();
            stack.push_back({true, current.cbegin(), current.cend()});
            return;
        case Value::value_t::array:
            writer.beginArray();
            stack.push_back({false, current.cbegin(), current.cend()});
            return;
        case Value::value_t::null:
            writer.null();
            return;
        case Value::value_t::boolean:
            writer.value(current.get<bool>());
            return;
        case Value::value_t::number_integer:
            writer.value(current.get<std::int64_t>());
            return;
        case Value::value_t::number_unsigned:
            writer.value(current.get<std::uint64_t>());
            return;
        case Value::value_t::number_float:
            writer.value(current.get<double>());
            return;
        case Value::value_t::string:
            writer.value(current.get_ref<const Value::string_t &>());
            return;
        case Value::value_t::binary:
        case Value::value_t::discarded:
            throw Error(errorDomain, writeErrorCode, "JSON 不能写入此类值");
        }
    };
    begin(value);
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next == frame.end) {
            const bool isObject = frame.isObject;
            stack.pop_back();
            isObject ? writer.endObject() : writer.endArray();
            continue;
        }
        const auto current = frame.next++;
        if (frame.isObject)
            writer.key(current.key());
        begin(*current); // may push: `frame` is not used after this point
    }
    return writer.take();
}

std::string formatDouble(double value) {
    Writer writer;
    writer.value(value);
    return writer.take();
}

} // namespace Base::Json
