#pragma once

#include "Base/Json.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Sorvik {

// The button held while drawing a stroke. The raw values are the mouse button numbers of the
// button events, and also the stored form.
class MouseGestureButton {
public:
    enum class Case : std::uint8_t { right, middle };
    using enum Case;
    static constexpr std::size_t caseCount = 2;

    constexpr MouseGestureButton(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    static const std::array<MouseGestureButton, caseCount> &allCases();

    int rawValue() const;
    int id() const { return rawValue(); }
    // Any number other than 1 or 2 is no gesture button.
    static std::optional<MouseGestureButton> fromRawValue(std::int64_t number);

    std::string_view title() const;

    Base::Json::Value toJson() const;
    static MouseGestureButton fromJson(const Base::Json::Reader &reader);

private:
    Case value_;
};

} // namespace Sorvik
