#pragma once

#include "Base/EnumTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace Domvel {

// The groups of the action picker. Never stored in a file; the raw value is the group's title.
class ActionCategory {
public:
    enum class Case : std::uint8_t { input, application, window, system, media };
    using enum Case;
    static constexpr std::size_t caseCount = 5;

    constexpr ActionCategory(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    static const std::array<ActionCategory, caseCount> &allCases();

    std::string_view rawValue() const; // the Chinese title
    std::string_view title() const { return rawValue(); }
    std::string_view id() const { return rawValue(); }
    static std::optional<ActionCategory> fromRawValue(std::string_view title);

private:
    Case value_;
};

} // namespace Domvel

template <> struct std::hash<Domvel::ActionCategory> : Base::EnumHash<Domvel::ActionCategory> {};
