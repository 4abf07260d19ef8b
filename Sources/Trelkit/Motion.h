#pragma once

#include "Base/EnumTable.h"
#include "Base/Json.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace Trelkit {

// What the fingers did. The declaration order is part of the file formats (guide texts, schema
// enumerations and pickers list the motions in this order), so cases are never reordered.
class Motion {
public:
    enum class Case : std::uint8_t {
        tap,
        left,
        right,
        up,
        down,
        pinch,
        spread,
        doubleTap,
        click,
        leftTap,
        rightTap,
        unassigned,
    };
    using enum Case;
    static constexpr std::size_t caseCount = 12;

    constexpr Motion(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    static const std::array<Motion, caseCount> &allCases();

    // The stored form and identity: the case name.
    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    // Exact and case-sensitive.
    static std::optional<Motion> fromRawValue(std::string_view name);

    std::string_view title() const;
    // Name of the system symbol image shown beside the title.
    std::string_view symbol() const;

    Base::Json::Value toJson() const;
    // A present but unknown name fails the read.
    static Motion fromJson(const Base::Json::Reader &reader);

private:
    Case value_;
};

} // namespace Trelkit

template <> struct std::hash<Trelkit::Motion> : Base::EnumHash<Trelkit::Motion> {};
