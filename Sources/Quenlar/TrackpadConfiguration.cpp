/*
 * Supplies the default trackpad section, checks a section's rules and converts it to and from
 * JSON. Reading takes the fields as they come, without checking ranges or references between them;
 * those belong to `validate`, which has to be called on the result separately. `validate` first
 * settles the threshold and the uniqueness of identifiers, then counts the triggers of the enabled
 * mappings, and last walks the mappings with those sets at hand. The first failure ends it by an
 * exception.
 */
#include "Quenlar/TrackpadConfiguration.h"

#include "LunketCore/ConfigurationError.h"
#include "SystemValues/EventConstants.h"
#include "Trelkit/ReferencePreset.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Quenlar {

namespace {

const char *const rangeOrIdentityMessage = "触控板灵敏度或规则 ID 无效。";
const char *const mappingMessage = "触控板规则的手指数量、应用、修饰键或手势无效。";
const char *const duplicateMessage = "触控板存在重复启用的手势。";

[[noreturn]] void refuseTrackpad(std::string message) {
    throw LunketCore::ConfigurationError::invalid(std::move(message));
}

// What two enabled mappings may not share: scope, finger count, motion and the whole modifier value.
struct TriggerKey {
    // Borrowed from the mapping, so a key must not outlive the mapping list or a change to it;
    // `validate` keeps its keys only while it runs.
    std::string_view bundleID;
    std::int64_t fingers;
    Trelkit::Motion::Case motion;
    std::uint64_t modifiers;

    explicit TriggerKey(const Trelkit::Mapping &mapping)
        : bundleID(mapping.bundleID), fingers(mapping.gesture.fingers), motion(mapping.gesture.motion),
          modifiers(mapping.modifiers) {}

    friend bool operator==(const TriggerKey &, const TriggerKey &) = default;
};

// Folds the parts into the seed one after another, so their order matters to the result. Keys
// whose hashes collide are still told apart by `operator==`.
struct TriggerKeyHash {
    std::size_t operator()(const TriggerKey &key) const noexcept {
        std::size_t seed = std::hash<std::string_view>{}(key.bundleID);
        for (const std::uint64_t part :
             {static_cast<std::uint64_t>(key.fingers), std::uint64_t(key.motion), key.modifiers})
            seed ^= std::hash<std::uint64_t>{}(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};

// True when no bit lies outside the mask; 0, no modifiers at all, passes.
bool withinMask(std::uint64_t modifiers) {
    return (modifiers & ~SystemValues::EventFlag::ModifierMask) == 0;
}

} // namespace

TrackpadConfiguration::TrackpadConfiguration()
    : mappings(Trelkit::ReferencePreset::mappings()), apps{{"com.apple.finder", "访达"}} {}

void TrackpadConfiguration::validate() const {
    // NaN compares false with both bounds and would slip through them, hence the finiteness test.
    // The bounds themselves are allowed: 0.07 and 0.25 pass.
    if (!std::isfinite(threshold) || threshold < smallestThreshold || threshold > largestThreshold)
        refuseTrackpad(rangeOrIdentityMessage);

    std::unordered_set<std::string_view> scopeIDs;
    for (const auto &scope : apps)
        if (!scopeIDs.insert(scope.id).second)
            refuseTrackpad(rangeOrIdentityMessage);
    std::unordered_set<Base::Uuid> mappingIDs;
    for (const auto &mapping : mappings)
        if (!mappingIDs.insert(mapping.id).second)
            refuseTrackpad(rangeOrIdentityMessage);

    // Identifiers are distinct from here on, so "another enabled mapping with the same trigger"
    // is "a trigger that more than one enabled mapping holds": counted once, looked up per mapping.
    std::unordered_map<TriggerKey, std::size_t, TriggerKeyHash> enabledTriggers;
    // Disabled mappings are not counted: an enabled mapping and a disabled copy of its trigger
    // give 1 and pass, two enabled ones give 2 and are refused.
    for (const auto &mapping : mappings)
        if (mapping.enabled)
            ++enabledTriggers[TriggerKey(mapping)];

    // For each mapping the action is checked first, then the ranges, then duplicates, so the
    // message is that of the earliest faulty mapping in list order.
    for (const auto &mapping : mappings) {
        if (auto message = mapping.action.validationError(mapping.resource, mapping.applicationBundleID))
            refuseTrackpad(std::move(*message));
        const auto fingers = mapping.gesture.fingers;
        // These limits bind disabled mappings too, with one exception: a disabled mapping may
        // leave its motion unassigned.
        const bool valid = fingers >= fewestFingers && fingers <= mostFingers &&
                           (mapping.bundleID == globalScope || scopeIDs.contains(mapping.bundleID)) &&
                           withinMask(mapping.modifiers) && withinMask(mapping.keyModifiers) &&
                           mapping.keyCode <= highestKeyCode &&
                           !(mapping.enabled && mapping.gesture.motion == Trelkit::Motion::unassigned);
        if (!valid)
            refuseTrackpad(mappingMessage);
        // `at` finds a count here because the loop above entered the trigger of every enabled
        // mapping.
        if (mapping.enabled && enabledTriggers.at(TriggerKey(mapping)) > 1)
            refuseTrackpad(duplicateMessage);
    }
}

Base::Json::Value TrackpadConfiguration::toJson() const {
    auto mappingList = Base::Json::Value::array();
    for (const auto &mapping : mappings)
        mappingList.push_back(mapping.toJson());
    auto scopeList = Base::Json::Value::array();
    for (const auto &scope : apps)
        scopeList.push_back(scope.toJson());
    Base::Json::Value json = {{"mappings", std::move(mappingList)},
                              {"apps", std::move(scopeList)},
                              {"enabled", enabled},
                              {"threshold", threshold}};
    if (presetVersion)
        json["presetVersion"] = *presetVersion;
    return json;
}

TrackpadConfiguration TrackpadConfiguration::fromJson(const Base::Json::Reader &reader) {
    reader.expectObject();
    // Starts with empty lists; the default constructor would put the preset mappings and the
    // Finder scope ahead of those read.
    TrackpadConfiguration configuration{Empty{}};
    const auto mappingList = reader.required("mappings");
    const auto mappingCount = mappingList.size();
    configuration.mappings.reserve(mappingCount);
    for (std::size_t i = 0; i < mappingCount; ++i)
        configuration.mappings.push_back(Trelkit::Mapping::fromJson(mappingList[i]));
    const auto scopeList = reader.required("apps");
    const auto scopeCount = scopeList.size();
    configuration.apps.reserve(scopeCount);
    for (std::size_t i = 0; i < scopeCount; ++i)
        configuration.apps.push_back(TrackpadScope::fromJson(scopeList[i]));
    configuration.enabled = reader.requiredBool("enabled");
    configuration.threshold = reader.requiredNumber("threshold");
    // Assigned even when the key is absent, since the member starts as 1 and a section without the
    // marker must not pass for that generation.
    configuration.presetVersion = reader.optionalInteger<std::int64_t>("presetVersion");
    return configuration;
}

} // namespace Quenlar
