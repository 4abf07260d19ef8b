#pragma once

#include "Base/Json.h"
#include "LunketCore/AppScope.h"
#include "LunketCore/MappingRule.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace LunketCore {

// The whole keyboard configuration: a master switch, the application scopes and the rules. The
// "keyboard" section of the configuration document and the content of keyboard.json.
//
// Decoding does not validate; `validate()` is the gate every configuration passes before it is
// written or adopted.
struct Configuration {
    std::int64_t version = 1; // only 1 is valid
    // The generation of the built-in text-editing presets already installed; absent until they were.
    std::optional<std::int64_t> terminalPresetsVersion;
    bool enabled = true;
    std::vector<AppScope> apps;
    std::vector<MappingRule> rules; // list order is also the engine's priority order

    // Throws `ConfigurationError` with the first failing check.
    void validate() const;

    Base::Json::Value toJson() const;
    static Configuration fromJson(const Base::Json::Reader &reader);

    friend bool operator==(const Configuration &, const Configuration &) = default;
};

} // namespace LunketCore
