/*
 * Converts the preferences to a flat JSON object and back, one key per field. The key strings in
 * `toJson` and `fromJson` must stay identical: a key spelt differently in the reader would count
 * as missing, and the saved value would quietly give way to the default.
 */
#include "LunketCore/InputPreferences.h"

namespace LunketCore {

Base::Json::Value InputPreferences::toJson() const {
    return {{"enabled", enabled},
            {"keyboardEnabled", keyboardEnabled},
            {"appSwitcherEnabled", appSwitcherEnabled},
            {"mouseEnabled", mouseEnabled},
            {"capsControl", capsControl},
            {"arrows", arrows},
            {"reverseVertical", reverseVertical},
            {"reverseHorizontal", reverseHorizontal},
            {"smooth", smooth},
            {"speed", speed},
            {"smoothing", smoothing}};
}

InputPreferences InputPreferences::fromJson(const Base::Json::Reader &reader) {
    reader.expectObject();
    InputPreferences preferences;
    // `field` still holds the struct's default when the key is looked up, so `value_or(field)`
    // keeps it if nothing is found: without "speed" the result stays 1.0.
    const auto flag = [&reader](const char *key, bool &field) {
        field = reader.optionalBool(key).value_or(field);
    };
    const auto number = [&reader](const char *key, double &field) {
        field = reader.optionalNumber(key).value_or(field);
    };
    flag("enabled", preferences.enabled);
    flag("keyboardEnabled", preferences.keyboardEnabled);
    flag("appSwitcherEnabled", preferences.appSwitcherEnabled);
    flag("mouseEnabled", preferences.mouseEnabled);
    flag("capsControl", preferences.capsControl);
    flag("arrows", preferences.arrows);
    flag("reverseVertical", preferences.reverseVertical);
    flag("reverseHorizontal", preferences.reverseHorizontal);
    flag("smooth", preferences.smooth);
    number("speed", preferences.speed);
    number("smoothing", preferences.smoothing);
    return preferences;
}

} // namespace LunketCore
