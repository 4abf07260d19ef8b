#pragma once

#include "Base/Json.h"
#include "Base/Uuid.h"
#include "Domvel/Action.h"
#include "Domvel/Scope.h"
#include "LunketCore/Shortcut.h"
#include "Sorvik/MouseGestureButton.h"
#include "Sorvik/MousePattern.h"
#include "Sorvik/MouseStroke.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Sorvik {

// One mouse-gesture rule: a stroke drawn with `button` and `modifiers` held, in all applications
// ("*") or in one, runs `action`. The stroke is the built-in `pattern` unless a stroke was recorded.
struct MouseGestureRule {
    static constexpr std::string_view globalScope = Domvel::globalScope;
    // Two strokes closer than this on average are the same shape.
    static constexpr double sameShapeDistance = 0.08;

    Base::Uuid id;
    std::string name;
    std::string bundleID{globalScope};
    MouseGestureButton button = MouseGestureButton::right;
    MousePattern pattern;
    std::optional<MouseStroke> recordedStroke;
    Domvel::Action action;
    bool enabled = false;
    std::uint64_t modifiers = 0;
    LunketCore::Shortcut shortcut;
    std::string resource;
    std::optional<std::string> applicationBundleID;
    std::optional<bool> hideOnRepeat; // absent counts as false when the rule runs
    std::string note;

    // A new rule with a fresh identity: global, right button, no modifiers, no recording, disabled.
    MouseGestureRule(std::string name, MousePattern pattern, Domvel::Action action);
    MouseGestureRule(Base::Uuid id, std::string name, MousePattern pattern, Domvel::Action action);

    bool isGlobal() const { return bundleID == globalScope; }

    // The recording, or else the normalised preview of the pattern.
    const MouseStroke &stroke() const;
    // "已录制轨迹" for a recording, else the pattern's arrows.
    std::string gestureLabel() const;

    // Equal patterns when neither rule has a recording; otherwise strokes closer than
    // `sameShapeDistance`, so a recorded straight line has the shape of the pattern "R".
    bool sameShape(const MouseGestureRule &other) const;
    // Same scope, button, modifiers and shape: two such rules cannot both be kept, whatever else differs.
    bool sameTrigger(const MouseGestureRule &other) const;

    // Absent optionals are not written; null reads as absent.
    Base::Json::Value toJson() const;
    static MouseGestureRule fromJson(const Base::Json::Reader &reader);

    friend bool operator==(const MouseGestureRule &, const MouseGestureRule &) = default;
};

} // namespace Sorvik
