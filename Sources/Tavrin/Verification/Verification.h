#pragma once

#include "Platform/Desktop.h"
#include "Platform/RunningApplication.h"

#include <QWidget>

#include <optional>
#include <span>
#include <string_view>

namespace Tavrin {

class AppDelegate;

// The launch modes that replace the normal start: one option each, with its entry. Which mode a
// command line selects is the shell's launch-mode table (`LaunchOptions::launchModes`); the delegate
// sets the mode's activation policy (none: left as it is) and calls `start`, which returns at once;
// the mode ends the process itself.
class Verification {
public:
    struct Mode {
        std::string_view option;
        std::optional<Platform::ActivationPolicy> activationPolicy;
        void (*start)(Platform::Desktop &desktop);
    };

    static std::span<const Mode> modes();

    // The checks that run at the end of a normal start, given its delegate: the one the arguments
    // ask for, if any.
    static void afterStart(AppDelegate &delegate);
};

} // namespace Tavrin
