#pragma once

#include "Base/Json.h"
#include "Quenlar/TrackpadScope.h"
#include "Trelkit/Mapping.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Quenlar {

// The "trackpad" section of the configuration document: the gesture mappings, the application
// scopes they may be bound to, the section's switch, the recogniser's swipe threshold and the
// marker of the preset generation.
struct TrackpadConfiguration {
    static constexpr double smallestThreshold = 0.07;
    static constexpr double largestThreshold = 0.25;
    static constexpr double defaultThreshold = 0.13;
    static constexpr std::int64_t fewestFingers = 3;
    static constexpr std::int64_t mostFingers = 5;
    static constexpr std::string_view globalScope = Trelkit::Mapping::global;
    static constexpr std::uint16_t highestKeyCode = 127;
    static constexpr std::int64_t currentPresetVersion = 1;

    std::vector<Trelkit::Mapping> mappings;
    std::vector<TrackpadScope> apps;
    bool enabled = false;
    double threshold = defaultThreshold;
    std::optional<std::int64_t> presetVersion = currentPresetVersion; // absent: written before the preset

    // The default section: the reference preset (fresh identifiers on every call), the Finder scope,
    // switched off, threshold 0.13, preset generation 1.
    TrackpadConfiguration();

    // Throws `LunketCore::ConfigurationError` with the first failing check. Linear in the number of
    // mappings: duplicates are found through hash sets, not by comparing every pair.
    void validate() const;

    // "presetVersion" is left out when absent.
    Base::Json::Value toJson() const;
    static TrackpadConfiguration fromJson(const Base::Json::Reader &reader);

    friend bool operator==(const TrackpadConfiguration &, const TrackpadConfiguration &) = default;

private:
    struct Empty {};
    explicit TrackpadConfiguration(Empty) {}
};

} // namespace Quenlar
