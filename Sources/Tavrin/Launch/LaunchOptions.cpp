/*
 * Answers each question about the command line by searching the stored argument list again, with
 * nothing parsed up front or cached. Choosing a launch mode walks a fixed table and asks has()
 * about each row's options, so the table's order decides, not the order of the arguments.
 */
#include "Tavrin/Launch/LaunchOptions.h"

#include <algorithm>
#include <array>

namespace Tavrin {

std::span<const LaunchOptions::LaunchMode> LaunchOptions::launchModes() {
    constexpr auto accessory = Platform::ActivationPolicy::accessory;
    constexpr auto regular = Platform::ActivationPolicy::regular;
    // Static because the returned span only points at the array, which must outlive the call.
    // Given "--verify-runtime --verify-actions", the --verify-actions row matches first and wins.
    static const std::array<LaunchMode, 11> modes{{
        {{"--verify-finder-window-actions"}, "FinderWindowActionVerification", accessory},
        {{"--verify-window-right-half"}, "WindowActionVerification", accessory},
        {{"--verify-actions"}, "ActionRuntimeVerification", regular},
        {{"--verify-configuration-recovery"}, "ConfigurationRecoveryVerification", accessory},
        {{"--verify-row", "--inspect-target", "--session-status"}, "RuntimeProbe", accessory},
        {{"--verify-global-shortcuts"}, "GlobalShortcutVerification", accessory},
        {{"--verify-virtual-fn"}, "VirtualKeyboardRuntimeVerification", std::nullopt},
        {{"--verify-runtime"}, "InputRuntimeVerification", accessory},
        {{"--verify-mouse-gestures"}, "MouseGestureRuntimeVerification", accessory},
        {{"--verify-app-switcher-input"}, "ApplicationSwitcherInputVerification", std::nullopt},
        {{"--verify-fenrask-conflict-recovery"}, "ApplicationSwitcherConflictVerification", std::nullopt},
    }};
    return modes;
}

bool LaunchOptions::has(std::string_view option) const {
    return std::find(arguments_.begin(), arguments_.end(), option) != arguments_.end();
}

std::optional<std::string> LaunchOptions::value(std::string_view option) const {
    const auto found = std::find(arguments_.begin(), arguments_.end(), option);
    // An option that ends the list has no value, the same answer as an absent option.
    if (found == arguments_.end() || std::next(found) == arguments_.end())
        return std::nullopt;
    return *std::next(found);
}

std::optional<LaunchOptions::LaunchMode> LaunchOptions::launchMode() const {
    for (const auto &mode : launchModes())
        if (std::any_of(mode.options.begin(), mode.options.end(), [&](auto option) { return has(option); }))
            return mode;
    return std::nullopt;
}

bool LaunchOptions::startsAutomaticUpdateChecks() const {
    // Whole-argument matching matters here: "--verify-runtime" does not count as "--verify", so it
    // leaves the checks on.
    return !has(isolated) && !has(appShortcuts);
}

} // namespace Tavrin
