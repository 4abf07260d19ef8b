#pragma once

#include "Base/Json.h"
#include "Sorvik/MouseDirection.h"
#include "Sorvik/MousePoint.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sorvik {

// The sixteen built-in stroke shapes: one or two directions. The declaration order is part of the
// file formats (guide texts and schema enumerations list the patterns in this order).
class MousePattern {
public:
    enum class Case : std::uint8_t {
        left,
        right,
        up,
        down,
        upLeft,
        upRight,
        downLeft,
        downRight,
        l,
        reverseL,
        topRight,
        topLeft,
        downTurn,
        upTurn,
        v,
        caret,
    };
    using enum Case;
    static constexpr std::size_t caseCount = 16;

    constexpr MousePattern(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    static const std::array<MousePattern, caseCount> &allCases();

    // The stored form and identity: direction names joined by ",", e.g. "D,R".
    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    // Exact and case-sensitive: "d,r" is no pattern.
    static std::optional<MousePattern> fromRawValue(std::string_view text);

    std::string_view title() const;
    // The raw value split at ",", in drawing order.
    std::vector<std::string_view> directions() const;
    // The arrows of the directions joined by one space, e.g. "↓ →".
    std::string symbol() const;
    // Unit steps from (0, 0), one per direction, y downwards: "D,R" gives (0,0) (0,1) (1,1). The shape
    // recorded strokes are compared with, and the drawing of the pattern examples.
    std::vector<MousePoint> preview() const;

    Base::Json::Value toJson() const;
    static MousePattern fromJson(const Base::Json::Reader &reader);

private:
    std::vector<MouseDirection> steps() const;

    Case value_;
};

} // namespace Sorvik
