#pragma once

#include "Base/Json.h"
#include "Trelkit/Motion.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Trelkit {

// A motion with its finger count: what recognition produces and what a mapping is triggered by.
// Recognition only produces 3…5 fingers; the range of stored gestures is held by the validation of
// the settings that contain them, not by decoding, so a hand-edited 7 still reads.
struct Gesture {
    std::int64_t fingers = 0;
    Motion motion = Motion::tap;

    // "三指轻点", "四指左滑", "三指，右指轻点", "2指轻点"; a placeholder reads as its title alone.
    std::string title() const;

    Base::Json::Value toJson() const;
    static Gesture fromJson(const Base::Json::Reader &reader);

    friend bool operator==(const Gesture &, const Gesture &) = default;
};

} // namespace Trelkit

template <> struct std::hash<Trelkit::Gesture> {
    std::size_t operator()(const Trelkit::Gesture &gesture) const noexcept {
        return std::hash<std::int64_t>{}(gesture.fingers) * 31 + std::hash<Trelkit::Motion>{}(gesture.motion);
    }
};
