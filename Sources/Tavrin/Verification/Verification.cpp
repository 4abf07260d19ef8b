/*
 * Lists the launch modes that stand in for the normal start and chooses what runs after a normal
 * one. The table is plain data read through modes(): each entry ties an option to an activation
 * policy and a function that gets the desktop. afterStart works on an application that is already
 * up, handing its window and input model to the shortcut check and its delegate to the
 * settings-window check.
 */
#include "Tavrin/Verification/Verification.h"

#include "Tavrin/Launch/LaunchOptions.h"
#include "Tavrin/Verification/Actions/ActionRuntimeVerification.h"
#include "Tavrin/Verification/Actions/FinderWindowActionVerification.h"
#include "Tavrin/Verification/Actions/WindowActionVerification.h"
#include "Tavrin/Verification/ConfigurationRecoveryVerification.h"
#include "Tavrin/Verification/Input/ApplicationShortcutVerification.h"
#include "Tavrin/Verification/Input/ApplicationSwitcherConflictVerification.h"
#include "Tavrin/Verification/Input/ApplicationSwitcherInputVerification.h"
#include "Tavrin/Verification/Input/GlobalShortcutVerification.h"
#include "Tavrin/Verification/Input/InputRuntimeVerification.h"
#include "Tavrin/Verification/Input/VirtualKeyboardRuntimeVerification.h"
#include "Tavrin/Verification/MouseGestures/MouseGestureRuntimeVerification.h"
#include "Tavrin/Verification/RuntimeProbe.h"
#include "Tavrin/Verification/UnifiedVerification.h"
#include "Tavrin/Verification/VerificationEnvironment.h"
#include "Tavrin/Window/AppDelegate.h"

#include <array>

namespace Tavrin {

namespace {

using Platform::ActivationPolicy;

// `start` is a plain function pointer, so an entry may name a static function or a lambda that
// captures nothing, like the one that calls InputRuntimeVerification::run with the desktop alone.
const std::array modeTable{
    Verification::Mode{"--verify-finder-window-actions", ActivationPolicy::accessory,
                       &FinderWindowActionVerification::run},
    Verification::Mode{"--verify-window-right-half", ActivationPolicy::accessory,
                       &WindowActionVerification::run},
    Verification::Mode{"--verify-actions", ActivationPolicy::regular, &ActionRuntimeVerification::run},
    Verification::Mode{"--verify-configuration-recovery", ActivationPolicy::accessory,
                       &ConfigurationRecoveryVerification::run},
    // The probe answers to any of its three options, each a mode of its own.
    Verification::Mode{"--verify-row", ActivationPolicy::accessory, &RuntimeProbe::run},
    Verification::Mode{"--inspect-target", ActivationPolicy::accessory, &RuntimeProbe::run},
    Verification::Mode{"--session-status", ActivationPolicy::accessory, &RuntimeProbe::run},
    Verification::Mode{"--verify-global-shortcuts", ActivationPolicy::accessory,
                       &GlobalShortcutVerification::run},
    Verification::Mode{"--verify-mouse-gestures", ActivationPolicy::accessory,
                       &MouseGestureRuntimeVerification::run},
    Verification::Mode{"--verify-virtual-fn", std::nullopt, &VirtualKeyboardRuntimeVerification::run},
    Verification::Mode{"--verify-runtime", ActivationPolicy::accessory,
                       [](Platform::Desktop &desktop) { InputRuntimeVerification::run(desktop); }},
    Verification::Mode{"--verify-app-switcher-input", std::nullopt,
                       &ApplicationSwitcherInputVerification::run},
    Verification::Mode{"--verify-fenrask-conflict-recovery", std::nullopt,
                       &ApplicationSwitcherConflictVerification::run},
};

} // namespace

// The span points into the table above, which lives as long as the program, so callers may keep
// it; its length follows the table when a mode is added.
std::span<const Verification::Mode> Verification::modes() {
    return modeTable;
}

void Verification::afterStart(AppDelegate &delegate) {
    // Independent of the test below: an isolated start that also carries the shortcut option gets
    // both calls, this one first. The window is dereferenced, so it must exist by now.
    if (LaunchOptions(VerificationEnvironment::processArguments()).has(LaunchOptions::appShortcuts))
        ApplicationShortcutVerification::run(*delegate.window(), delegate.input());
    // Only an isolated run may be walked through: its data are its own, never the user's.
    if (delegate.input().trackpad().verification())
        UnifiedVerification::start(delegate);
}

} // namespace Tavrin
