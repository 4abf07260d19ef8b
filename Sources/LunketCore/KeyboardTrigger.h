/*
 * Wraps a small enum in a class, so that its cases can have methods and still be written and
 * compared like plain enum values.
 */
#pragma once

#include "Base/EnumTable.h"
#include "Base/Json.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace LunketCore {

// The kind of press a keyboard rule reacts to; stored as the case name.
class KeyboardTrigger {
public:
    enum class Case : std::uint8_t { singlePress, doublePress };
    using enum Case;
    static constexpr std::size_t caseCount = 2;

    // Both conversions are implicit: `KeyboardTrigger::doublePress` is a `Case`, which becomes a
    // trigger here and converts back for `==` or `switch`.
    constexpr KeyboardTrigger(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    static const std::array<KeyboardTrigger, caseCount> &allCases();

    std::string_view rawValue() const;
    static std::optional<KeyboardTrigger> fromRawValue(std::string_view name); // exact, case-sensitive
    std::string_view title() const;

    Base::Json::Value toJson() const;
    static KeyboardTrigger fromJson(const Base::Json::Reader &reader);

private:
    Case value_;
};

} // namespace LunketCore

// Lets a trigger be a key in the standard unordered containers.
template <> struct std::hash<LunketCore::KeyboardTrigger> : Base::EnumHash<LunketCore::KeyboardTrigger> {};
