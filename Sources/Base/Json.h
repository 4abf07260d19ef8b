#pragma once

// Strict JSON reading over nlohmann-json and the one deterministic writer.
//
// Reading never calls nlohmann's get<T>() on input: it converts booleans to numbers, truncates
// fractions and narrows out-of-range integers silently. Every accessor here checks the token's
// type and range and throws `Json::DecodeError` whose description names the JSON path.
//
// Keys are looked up in the order the caller asks for them, so the first failure in a model's
// own field order decides the message. Duplicate keys: the last one wins (nlohmann's behaviour).

#include "Base/Error.h"
#include "Base/Uuid.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace Base::Json {

using Value = nlohmann::json;

// The reader's and the writer's error domain, and what a refused write is numbered.
inline constexpr const char *errorDomain = "Tavrin.Json";
inline constexpr std::int64_t writeErrorCode = 2;
// The first doubles past the signed and the unsigned 64-bit integers: below them a whole double is
// written and read as an integer.
inline constexpr double twoTo63 = 9223372036854775808.0;
inline constexpr double twoTo64 = 18446744073709551616.0;

class DecodeError : public Error {
public:
    explicit DecodeError(std::string description);
};

// Parses strictly: no comments, no trailing text, numbers that overflow a double are errors.
// Nesting deeper than 512 arrays/objects is an error (as on the platform), found by a plain scan
// before anything is built, so no input can exhaust the stack of a later recursive walk.
// Throws `DecodeError` "JSON 格式无效（第 L 行第 C 列）", where an editor shows the byte parsing stopped
// at (C counts characters, not bytes).
Value parse(std::string_view bytes);
// `parse` for a door that takes what it cannot read as no value at all: nullopt instead of the
// error, under the same rules (nothing after the value, no NUL).
std::optional<Value> parseOrNothing(std::string_view bytes);

// Path helpers for messages: "keyboard" + "rules" -> "keyboard.rules", "rules" + 3 -> "rules[3]".
std::string childPath(const std::string &path, std::string_view key);
std::string elementPath(const std::string &path, std::size_t index);

// A JSON value with its path, for typed reading. Cheap to copy (holds a pointer).
class Reader {
public:
    Reader(const Value &value, std::string path = {});

    const Value &value() const { return *value_; }
    const std::string &path() const { return path_; }

    bool isNull() const { return value_->is_null(); }
    bool has(std::string_view key) const; // present and not null

    // Scalars of this value itself.
    std::string string() const;
    Uuid uuid() const; // the 36-character form, any letter case
    bool boolean() const;
    double number() const; // any finite number token
    std::int64_t int64(std::int64_t min, std::int64_t max) const;
    std::uint64_t uint64(std::uint64_t max = UINT64_MAX) const;
    template <typename Int> Int integer() const;

    void expectObject() const;
    void expectArray() const;
    std::size_t size() const; // of an array (expects one)
    Reader operator[](std::size_t index) const;

    // Members of this object. `required*` throw when the key is missing or null; `optional*`
    // return nullopt then. Both throw when the value has the wrong type or range.
    Reader required(std::string_view key) const;
    std::optional<Reader> optional(std::string_view key) const;

    std::string requiredString(std::string_view key) const { return required(key).string(); }
    bool requiredBool(std::string_view key) const { return required(key).boolean(); }
    double requiredNumber(std::string_view key) const { return required(key).number(); }
    Uuid requiredUuid(std::string_view key) const { return required(key).uuid(); }
    template <typename Int> Int requiredInteger(std::string_view key) const {
        return required(key).integer<Int>();
    }

    std::optional<std::string> optionalString(std::string_view key) const;
    std::optional<bool> optionalBool(std::string_view key) const;
    std::optional<double> optionalNumber(std::string_view key) const;
    template <typename Int> std::optional<Int> optionalInteger(std::string_view key) const {
        if (auto r = optional(key))
            return r->integer<Int>();
        return std::nullopt;
    }

    [[noreturn]] void fail(std::string_view problem) const;

private:
    const Value *value_;
    std::string path_;
};

template <typename Int> Int Reader::integer() const {
    static_assert(std::is_integral_v<Int> && !std::is_same_v<Int, bool>);
    if constexpr (std::is_signed_v<Int>)
        return static_cast<Int>(int64(std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max()));
    else
        return static_cast<Int>(uint64(std::numeric_limits<Int>::max()));
}

struct WriteOptions {
    bool escapeSlash = false; // "\/" instead of "/"
    bool compact = false;     // no white space at all
};

// The deterministic writer: 2-space indentation, `"key": value`, keys sorted by code point,
// raw UTF-8, integers in plain decimal, doubles in shortest round-trip form (a whole double
// without a fraction, -0 as 0), `{}` and `[]` for empty containers, no trailing newline.
// Throws `Error` for NaN, infinities or invalid UTF-8 rather than emit a file that cannot be read.
std::string write(const Value &value, const WriteOptions &options = {});

// Shortest round-trip text of a finite double as the writer prints it.
std::string formatDouble(double value);

} // namespace Base::Json
