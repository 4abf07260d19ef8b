#pragma once

#include "Platform/Desktop.h"
#include "Platform/RunningApplication.h"

#include <QWidget>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin {

class AppDelegate;

// The launch modes that replace the normal start: one option each, tested in table order as exact
// elements of the argument list, the first match winning. The entry sets the mode's activation
// policy (none: left as it is) and calls `start`, which returns at once; the mode ends the process
// itself.
class Verification {
public:
    struct Mode {
        std::string_view option;
        std::optional<Platform::ActivationPolicy> activationPolicy;
        void (*start)(Platform::Desktop &desktop);
    };

    static std::span<const Mode> modes();
    // The mode the arguments select; none for a normal start.
    static const Mode *select(const std::vector<std::string> &arguments);

    // The checks that run at the end of a normal start, given its delegate: the one the arguments
    // ask for, if any.
    static void afterStart(AppDelegate &delegate);
};

} // namespace Tavrin
