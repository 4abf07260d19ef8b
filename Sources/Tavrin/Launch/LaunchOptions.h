#pragma once

#include "Platform/RunningApplication.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin {

// The command line as the shell and the engines read it: every option is an exact whole argument
// anywhere in the list, never a key=value pair.
class LaunchOptions {
public:
    static constexpr std::string_view isolated = "--verify";
    static constexpr std::string_view appShortcuts = "--verify-app-shortcuts";
    // Followed by the path of the keyboard file to use instead of the data folder's.
    static constexpr std::string_view keyboardFile = "--config";

    // The modes that replace the normal start, in the order they are tested (the first present
    // wins). One entry may answer to several options.
    struct LaunchMode {
        std::vector<std::string_view> options;
        std::string_view name;
        // None: the mode keeps the policy the process started with.
        std::optional<Platform::ActivationPolicy> policy;
    };
    static std::span<const LaunchMode> launchModes();

    explicit LaunchOptions(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

    const std::vector<std::string> &arguments() const { return arguments_; }
    bool has(std::string_view option) const;
    // The argument after the first `option`, when one follows it.
    std::optional<std::string> value(std::string_view option) const;
    // The launch mode the command line selects; none for the normal start.
    std::optional<LaunchMode> launchMode() const;
    // Automatic update checks are off in isolated mode and in the shortcut check.
    bool startsAutomaticUpdateChecks() const;

private:
    std::vector<std::string> arguments_;
};

} // namespace Tavrin
