#pragma once

#include "Base/Json.h"
#include "LunketCore/AppScope.h"
#include "Sorvik/MouseGestureButton.h"
#include "Sorvik/MouseGestureRule.h"
#include "Sorvik/MousePoint.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Sorvik {

// The mouse-gesture settings: switches, start distance, application scopes and every rule, global
// and per application, in the user's order.
struct MouseGestureConfiguration {
    // A recorded rule is a candidate only this close to the drawn stroke (inclusive).
    static constexpr double recordedMatchDistance = 0.13;
    // The best candidate wins only when the runner-up is at least this much further away.
    static constexpr double ambiguityMargin = 0.025;

    std::int64_t version = 1;
    bool enabled = false;
    bool showTrail = true;
    double minimumDistance = 28; // screen points the pointer must move before a press is a stroke
    std::vector<LunketCore::AppScope> apps;
    std::vector<MouseGestureRule> rules;

    // The eight disabled global right-button rules a new setup starts with; every call makes new
    // rule identities.
    static MouseGestureConfiguration presets();

    // Throws `LunketCore::ConfigurationError` with the message of the first problem.
    void validate() const;

    // Whether any rule could fire for this application, button and held modifiers (all bits
    // compared); "*" asks about global rules only. Called on every qualifying press, so it stops
    // at the first rule that takes part.
    bool hasRules(std::string_view bundleID, MouseGestureButton button, std::uint64_t modifiers) const;

    // The one rule a drawn stroke (screen points, y down) selects, or nothing when the stroke is too
    // short, matches nothing, or two candidates are too close to call.
    std::optional<MouseGestureRule> resolve(std::string_view bundleID, MouseGestureButton button,
                                            std::span<const MousePoint> points,
                                            std::uint64_t modifiers) const;

    Base::Json::Value toJson() const;
    static MouseGestureConfiguration fromJson(const Base::Json::Reader &reader);

    friend bool operator==(const MouseGestureConfiguration &, const MouseGestureConfiguration &) = default;

private:
    // Enabled application rules in list order, then the enabled global rules that no application
    // rule of the same shape hides (a disabled one hides too, so switching an application rule off
    // does not bring the global one back). Calls `visit` for each until it returns false.
    template <typename Visit>
    void forEachEffectiveRule(std::string_view bundleID, MouseGestureButton button, std::uint64_t modifiers,
                              Visit &&visit) const;
};

} // namespace Sorvik
