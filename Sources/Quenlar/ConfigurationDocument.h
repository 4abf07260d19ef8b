#pragma once

#include "Base/Json.h"
#include "LunketCore/Configuration.h"
#include "LunketCore/InputPreferences.h"
#include "LunketCore/SettingsFile.h"
#include "Quenlar/TrackpadConfiguration.h"
#include "Sorvik/MouseGestureConfiguration.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace Quenlar {

// The one portable value holding every input setting: the global switches, the keyboard rules, the
// trackpad mappings and the mouse-gesture rules, with the name of the schema file and the guide
// texts for people who edit the file by hand. "tavrin.json" holds exactly one.
//
// Equal documents give equal bytes, and `decode(document.encoded()) == document` for every valid
// document: the repository detects outside changes and skips needless writes by comparing them.
struct ConfigurationDocument {
    static constexpr std::size_t sizeCap = LunketCore::SettingsFile::sizeCap;
    static constexpr std::int64_t currentVersion = 3;
    static constexpr std::int64_t oldestReadableVersion = 1;
    // One limit for every key code in the file.
    static constexpr std::uint16_t highestKeyCode = TrackpadConfiguration::highestKeyCode;
    static constexpr std::string_view defaultSchema = "tavrin.schema.json";

    std::string schema{defaultSchema};
    std::int64_t schemaVersion = currentVersion;
    std::map<std::string, std::string> _guide;
    LunketCore::InputPreferences input;
    LunketCore::Configuration keyboard;
    TrackpadConfiguration trackpad;
    Sorvik::MouseGestureConfiguration mouseGestures;

    // The default document: built-in guide, default preferences, the keyboard configuration with the
    // text-editing presets, the default trackpad section and the mouse-gesture presets. Every call
    // gives new rule identities, so two default documents are unequal.
    ConfigurationDocument();

    // Size cap, JSON reading, validation: the result is always a valid document. Throws
    // `LunketCore::ConfigurationError` (cap, version, validation) or `Base::Json::DecodeError`
    // (text that is not JSON, a missing key, a value of the wrong type).
    static ConfigurationDocument decode(std::string_view bytes);

    // Throws `LunketCore::ConfigurationError` with the first failing check. Linear in the number of
    // rules, apart from what the mouse-gesture section's own check costs.
    void validate() const;

    // Validates, then writes the deterministic JSON form with all seven top-level keys. Bytes over
    // the size cap are refused with the cap's message, since they could not be read back.
    std::string encoded() const;

    // The same form as a JSON value; `encoded` writes its bytes without building it.
    Base::Json::Value toJson() const;
    // Reads the keys in a fixed order, so the first bad key decides the message; versions 1 and 2
    // read as 3 and unknown top-level keys are dropped. Does not validate.
    static ConfigurationDocument fromJson(const Base::Json::Reader &reader);

    friend bool operator==(const ConfigurationDocument &, const ConfigurationDocument &) = default;

private:
    ConfigurationDocument(std::string schema, std::map<std::string, std::string> guide,
                          LunketCore::InputPreferences input, LunketCore::Configuration keyboard,
                          TrackpadConfiguration trackpad, Sorvik::MouseGestureConfiguration mouseGestures);
};

} // namespace Quenlar
