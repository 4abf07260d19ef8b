#pragma once

#include "Sorvik/MouseGestureButton.h"
#include "Sorvik/MousePattern.h"
#include "Sorvik/MouseStroke.h"

#include <cstdint>
#include <optional>

namespace Tavrin {

// What the practice canvas hands a rule editor: the stroke, the button it was drawn with and the
// modifier keys (Shift, Control, Option, Command bits) held when it began.
struct RecordedMouseGesture {
    // The scale at which the normalised stroke is named, and the distance the naming needs.
    static constexpr double recognitionScale = 200;
    static constexpr double recognitionDistance = 28;

    Sorvik::MouseStroke stroke;
    Sorvik::MouseGestureButton button = Sorvik::MouseGestureButton::right;
    std::uint64_t modifiers = 0;

    // The built-in pattern the stroke resembles, if any.
    std::optional<Sorvik::MousePattern> pattern() const;

    friend bool operator==(const RecordedMouseGesture &, const RecordedMouseGesture &) = default;
};

} // namespace Tavrin
