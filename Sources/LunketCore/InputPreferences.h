#pragma once

#include "Base/Json.h"

namespace LunketCore {

// The global input switches and the two scrolling numbers every engine consults. The "input"
// section of the configuration document and the older input.json.
//
// Read leniently: every key may be missing or null and then takes its default; a present key of
// the wrong type fails the read. The ranges of `speed` and `smoothing` are checked by the
// configuration document, not here.
struct InputPreferences {
    bool enabled = true; // master switch: off holds every input engine off
    bool keyboardEnabled = true;
    bool appSwitcherEnabled = false;
    bool mouseEnabled = true;
    bool capsControl = true;
    bool arrows = true; // the direction layer joins the keyboard rules
    bool reverseVertical = false;
    bool reverseHorizontal = false;
    bool smooth = true;
    double speed = 1.0;
    double smoothing = 0.75;

    Base::Json::Value toJson() const; // all eleven keys
    static InputPreferences fromJson(const Base::Json::Reader &reader);

    friend bool operator==(const InputPreferences &, const InputPreferences &) = default;
};

} // namespace LunketCore
