#pragma once

#include "Tavrin/Keyboard/FunctionInputDiagnostics.h"
#include "Tavrin/Keyboard/KeyboardTap.h"
#include "Tavrin/Switcher/ApplicationSwitcherModel.h"

#include <functional>
#include <memory>
#include <string>

namespace Tavrin {

// What the keyboard tap reports to and asks of the input model: the mapping it made, the settings
// window's recorder, the switcher's model (its fallback) and the Fn diagnostics.
class InputModelTapOutputs {
public:
    // Whether a recorder of the settings window is taking keys and button presses.
    static bool recording();
    // `onMapping` is told every line the tap reports. The double-press thread calls two of the Fn
    // hooks: each call holds the diagnostics only while it hands its arguments, unchanged, to the
    // main thread, where they are recorded if the diagnostics still exist.
    static KeyboardTap::Outputs make(std::function<void(const std::string &)> onMapping,
                                     ApplicationSwitcherModel &switcher,
                                     std::weak_ptr<FunctionInputDiagnostics> diagnostics);
};

} // namespace Tavrin
