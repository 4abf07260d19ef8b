#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace SystemValues {

// A property-list value: what preference domains and bundle Info.plist files hold. A Boolean
// stays distinct from numbers and strings, an integer from a double.
class PlistValue {
public:
    struct Date {
        double secondsSince2001 = 0;
        bool operator==(const Date &) const = default;
    };
    using Data = std::vector<std::uint8_t>;
    using Array = std::vector<PlistValue>;
    using Dictionary = std::map<std::string, PlistValue>;
    using Storage = std::variant<bool, std::int64_t, double, std::string, Data, Date, Array, Dictionary>;

    PlistValue() : value_(Dictionary{}) {}
    PlistValue(bool v) : value_(v) {}
    PlistValue(int v) : value_(std::int64_t{v}) {}
    PlistValue(std::int64_t v) : value_(v) {}
    PlistValue(double v) : value_(v) {}
    PlistValue(const char *v) : value_(std::string(v)) {}
    PlistValue(std::string v) : value_(std::move(v)) {}
    PlistValue(Data v) : value_(std::move(v)) {}
    PlistValue(Date v) : value_(v) {}
    PlistValue(Array v) : value_(std::move(v)) {}
    PlistValue(Dictionary v) : value_(std::move(v)) {}

    const Storage &storage() const { return value_; }
    template <typename T> bool is() const { return std::holds_alternative<T>(value_); }
    template <typename T> const T *get() const { return std::get_if<T>(&value_); }
    template <typename T> T *get() { return std::get_if<T>(&value_); }
    // Dictionary lookup; null when this is no dictionary or the key is missing.
    const PlistValue *find(const std::string &key) const;
    std::optional<std::string> string(const std::string &key) const;

    bool operator==(const PlistValue &) const = default;

    // The wire form: JSON natives, data as binary subtype 0, a date as binary subtype 1 (8 bytes).
    nlohmann::json toJson() const;
    // Throws std::invalid_argument on a value that has no plist form (null) or nests too deep.
    static PlistValue fromJson(const nlohmann::json &j);

    // XML property lists (and the older OpenStep text form when `allowOpenStep`). A binary plist
    // or malformed text throws std::invalid_argument with the reason.
    static PlistValue parse(std::string_view text, bool allowOpenStep = true);
    std::string toXml() const;

private:
    Storage value_;
};

} // namespace SystemValues
