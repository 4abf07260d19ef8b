/*
 * Gives a rule its shape, compares rules by that shape and converts them to and from JSON.
 * `stroke` supplies either the recording or a shared, already normalised preview of the pattern.
 * Two rules without recordings compare by pattern alone; as soon as one has a recording, the
 * distance between the two strokes decides.
 */
#include "Sorvik/MouseGestureRule.h"

#include <array>
#include <utility>

namespace Sorvik {

namespace {

// The previews never change, so each is normalised once for the whole process rather than once
// per comparison: resolution compares a stroke with every rule inside the event callback.
const MouseStroke &previewStroke(MousePattern pattern) {
    // Built on the first call, and C++ guarantees that this happens once even if threads race for
    // it. Slots are indexed by enum value, so `caseCount` must cover every case.
    static const auto strokes = [] {
        std::array<MouseStroke, MousePattern::caseCount> result;
        for (const auto p : MousePattern::allCases()) {
            const auto preview = p.preview();
            // Unit steps always leave a start circle of 0.1, so this never fails.
            result[static_cast<std::size_t>(static_cast<MousePattern::Case>(p))] =
                *MouseStroke::make(preview, 0.1);
        }
        return result;
    }();
    return strokes[static_cast<std::size_t>(static_cast<MousePattern::Case>(pattern))];
}

} // namespace

MouseGestureRule::MouseGestureRule(std::string name, MousePattern pattern, Domvel::Action action)
    : MouseGestureRule(Base::Uuid::random(), std::move(name), pattern, action) {}

MouseGestureRule::MouseGestureRule(Base::Uuid id, std::string name, MousePattern pattern,
                                   Domvel::Action action)
    : id(id), name(std::move(name)), pattern(pattern), action(action) {}

// The reference leads either into this rule or to the shared preview, so with a recording it is
// valid only while the rule and its recording stay in place.
const MouseStroke &MouseGestureRule::stroke() const {
    return recordedStroke ? *recordedStroke : previewStroke(pattern);
}

std::string MouseGestureRule::gestureLabel() const {
    return recordedStroke ? std::string("已录制轨迹") : pattern.symbol();
}

bool MouseGestureRule::sameShape(const MouseGestureRule &other) const {
    if (!recordedStroke && !other.recordedStroke)
        return pattern == other.pattern;
    // `distanceIfWithin` includes its limit, so a distance of exactly 0.08 is returned and the
    // second test then rejects it. An invalid recording yields no distance and so has the same
    // shape as nothing, not even itself.
    const auto d = stroke().distanceIfWithin(other.stroke(), sameShapeDistance);
    return d && *d < sameShapeDistance;
}

bool MouseGestureRule::sameTrigger(const MouseGestureRule &other) const {
    // The cheap comparisons first: validation calls this for every pair of rules.
    return bundleID == other.bundleID && button == other.button && modifiers == other.modifiers &&
           sameShape(other);
}

Base::Json::Value MouseGestureRule::toJson() const {
    // `pattern` is written even when a recording takes its place, because `fromJson` requires it.
    Base::Json::Value json = {
        {"id", id.string()},
        {"name", name},
        {"bundleID", bundleID},
        {"button", button.toJson()},
        {"pattern", pattern.toJson()},
        {"action", action.toJson()},
        {"enabled", enabled},
        {"modifiers", modifiers},
        {"shortcut", shortcut.toJson()},
        {"resource", resource},
        {"note", note},
    };
    if (recordedStroke)
        json["recordedStroke"] = recordedStroke->toJson();
    if (applicationBundleID)
        json["applicationBundleID"] = *applicationBundleID;
    if (hideOnRepeat)
        json["hideOnRepeat"] = *hideOnRepeat;
    return json;
}

// Decoding accepts recordings with unusable points and unsupported modifier bits;
// `MouseGestureConfiguration::validate` is what refuses them.
MouseGestureRule MouseGestureRule::fromJson(const Base::Json::Reader &reader) {
    reader.expectObject();
    const auto id = reader.requiredUuid("id");
    auto name = reader.requiredString("name");
    auto bundleID = reader.requiredString("bundleID");
    const auto button = MouseGestureButton::fromJson(reader.required("button"));
    const auto pattern = MousePattern::fromJson(reader.required("pattern"));
    std::optional<MouseStroke> recordedStroke;
    if (const auto field = reader.optional("recordedStroke"))
        recordedStroke = MouseStroke::fromJson(*field);
    const auto action = Domvel::Action::fromJson(reader.required("action"));

    // The constructor with an id is needed here, as the shorter one would give the rule a new
    // random identity on each load.
    MouseGestureRule rule(id, std::move(name), pattern, action);
    rule.bundleID = std::move(bundleID);
    rule.button = button;
    rule.recordedStroke = std::move(recordedStroke);
    rule.enabled = reader.requiredBool("enabled");
    rule.modifiers = reader.requiredInteger<std::uint64_t>("modifiers");
    rule.shortcut = LunketCore::Shortcut::fromJson(reader.required("shortcut"));
    rule.resource = reader.requiredString("resource");
    rule.applicationBundleID = reader.optionalString("applicationBundleID");
    rule.hideOnRepeat = reader.optionalBool("hideOnRepeat");
    rule.note = reader.requiredString("note");
    return rule;
}

} // namespace Sorvik
