/*
 * Constructs mappings and converts them to and from JSON. The short constructor makes a new
 * mapping with a random id, while the long one takes each field as given and is what fromJson
 * calls after reading the object. The keys written by toJson must match those read by fromJson, or
 * a stored mapping would not read back.
 */
#include "Trelkit/Mapping.h"

#include <utility>

namespace Trelkit {

Mapping::Mapping(std::string bundleID, Gesture gesture, Domvel::Action action)
    : id(Base::Uuid::random()), bundleID(std::move(bundleID)), gesture(gesture), action(action) {}

Mapping::Mapping(Base::Uuid id, std::string bundleID, Gesture gesture, std::optional<std::string> resource,
                 std::optional<std::string> applicationBundleID, std::optional<bool> hideOnRepeat,
                 Domvel::Action action, bool enabled, std::uint64_t modifiers, std::uint16_t keyCode,
                 std::uint64_t keyModifiers, std::string keyLabel, std::optional<std::string> note,
                 std::optional<bool> showCursor)
    : id(id), bundleID(std::move(bundleID)), gesture(gesture), resource(std::move(resource)),
      applicationBundleID(std::move(applicationBundleID)), hideOnRepeat(hideOnRepeat), action(action),
      enabled(enabled), modifiers(modifiers), keyCode(keyCode), keyModifiers(keyModifiers),
      keyLabel(std::move(keyLabel)), note(std::move(note)), showCursor(showCursor) {}

Base::Json::Value Mapping::toJson() const {
    Base::Json::Value json = {
        {"id", id.string()},         {"bundleID", bundleID},         {"gesture", gesture.toJson()},
        {"action", action.toJson()}, {"enabled", enabled},           {"modifiers", modifiers},
        {"keyCode", keyCode},        {"keyModifiers", keyModifiers}, {"keyLabel", keyLabel},
    };
    // Writes a key only when the optional holds a value. The test is for presence, not truth, so a
    // hideOnRepeat of false is still written and stays distinct from one that was never set.
    const auto put = [&json](const char *key, const auto &field) {
        if (field)
            json[key] = *field;
    };
    put("resource", resource);
    put("applicationBundleID", applicationBundleID);
    put("hideOnRepeat", hideOnRepeat);
    put("note", note);
    put("showCursor", showCursor);
    return json;
}

Mapping Mapping::fromJson(const Base::Json::Reader &reader) {
    reader.expectObject();
    const auto id = reader.requiredUuid("id");
    auto bundleID = reader.requiredString("bundleID");
    const auto gesture = Gesture::fromJson(reader.required("gesture"));
    auto resource = reader.optionalString("resource");
    auto applicationBundleID = reader.optionalString("applicationBundleID");
    const auto hideOnRepeat = reader.optionalBool("hideOnRepeat");
    const auto action = Domvel::Action::fromJson(reader.required("action"));
    const auto enabled = reader.requiredBool("enabled");
    const auto modifiers = reader.requiredInteger<std::uint64_t>("modifiers");
    const auto keyCode = reader.requiredInteger<std::uint16_t>("keyCode");
    const auto keyModifiers = reader.requiredInteger<std::uint64_t>("keyModifiers");
    auto keyLabel = reader.requiredString("keyLabel");
    auto note = reader.optionalString("note");
    const auto showCursor = reader.optionalBool("showCursor");
    // The arguments are matched by position, and several neighbours share a type: resource with
    // applicationBundleID, or modifiers with keyModifiers two places on. Swapping such a pair
    // would still compile and silently exchange their values, so a new field must be placed in the
    // same position here and in the constructor.
    return Mapping(id, std::move(bundleID), gesture, std::move(resource), std::move(applicationBundleID),
                   hideOnRepeat, action, enabled, modifiers, keyCode, keyModifiers, std::move(keyLabel),
                   std::move(note), showCursor);
}

} // namespace Trelkit
