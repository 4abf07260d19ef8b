#pragma once

#include "Platform/Desktop.h"
#include "VontrelCore/KeyboardGesture.h"

#include <string>
#include <vector>

namespace Tavrin {

// `--verify-app-switcher-input`: the switcher decides on Command-Tab without the main thread.
// While the main thread is blocked (on purpose: the one mode that blocks it), a whole switcher
// sequence (Command-Tab, F, Command released) fed to an `ApplicationSwitcherTap` from another
// thread is consumed or passed at once, and its actions reach the main thread only once it is
// free again, in order. No event tap is installed and no file is written.
//
// `run` is called on the main thread and blocks it for at most one second; the verdict's second
// half runs from the main queue.
class ApplicationSwitcherInputVerification {
public:
    using Action = VontrelCore::KeyboardGesture::Action;
    static constexpr const char *passLine =
        "APP SWITCHER INPUT VERIFY PASS: Command-Tab intercepted while main thread was busy";
    static constexpr const char *failurePrefix = "APP SWITCHER INPUT VERIFY FAILED: ";

    static void run(Platform::Desktop &desktop);

    // How a failure line shows what was observed.
    static std::string listing(const std::vector<bool> &consumed);
    static std::string listing(const std::vector<Action> &actions);
};

} // namespace Tavrin
