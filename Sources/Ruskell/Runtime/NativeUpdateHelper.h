#pragma once

#include "Platform/Desktop.h"
#include "Ruskell/NativeUpdateConfiguration.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Ruskell {

// The install helper: the staged build, started with this option, the bundle to replace and the
// old process's id, checks both bundles, waits for that process to end, swaps the bundles with a
// backup and a rollback, and relaunches. Called by the process entry before anything else.
class NativeUpdateHelper {
public:
    static constexpr std::string_view argument = "--native-update-helper";

    // What the helper does to the system, so tests can stand in for any of it. Paths are real
    // file-system paths.
    struct Ports {
        std::function<std::optional<std::filesystem::path>()> ownBundle; // the bundle of this executable
        std::function<std::optional<std::string>(const std::filesystem::path &)> bundleIdentifier;
        std::function<bool(pid_t)> processExists; // false only once the process is certainly gone
        std::function<void(std::chrono::milliseconds)> sleep;
        std::function<void(const std::filesystem::path &, const std::filesystem::path &)> move; // throws
        // Swaps two names in one step; false where the file system cannot, throws on other failures.
        std::function<bool(const std::filesystem::path &, const std::filesystem::path &)> exchange;
        std::function<void(const std::filesystem::path &)> relaunch; // throws
        std::function<void(const std::string &)> report;             // the one line of a failure
    };

    // The system's own: kill(pid, 0), sleeping, rename (copying across file systems), renameat2
    // with RENAME_EXCHANGE.
    static Ports
    systemPorts(std::function<std::optional<std::filesystem::path>()> ownBundle,
                std::function<std::optional<std::string>(const std::filesystem::path &)> identifier,
                std::function<void(const std::filesystem::path &)> relaunch,
                std::function<void(const std::string &)> report);
    // The system's own, with the bundles, the relaunch (`/usr/bin/open -n`) and the log of the
    // desktop; the failure line also goes to standard error.
    static Ports desktopPorts(Platform::Desktop &desktop, const NativeUpdateConfiguration &configuration);

    // None when the arguments are not a helper call; else 0 when the new bundle is in place and
    // relaunched, 1 after one line naming the failed step (the old bundle in place unless the swap
    // itself succeeded).
    static std::optional<int> runIfRequested(const std::vector<std::string> &arguments,
                                             const NativeUpdateConfiguration &configuration,
                                             const Ports &ports);

    // Brings `source` beside `current` under a hidden name, then exchanges the two names in one
    // step, so `current` never stops being a whole application; where the file system cannot
    // exchange, `current` goes to a hidden backup and the new bundle takes its place, while a keeper
    // process gives the name a whole bundle again should the helper be killed between the two. On
    // failure an application is always left at `current` (the old one when it could be restored,
    // else the new one) and nothing hidden. Throws the failure, naming its step.
    static void replaceApplication(const std::filesystem::path &source, const std::filesystem::path &current,
                                   const Ports &ports);

    // What a replacement killed half-way left beside `current`: when `current` is missing its
    // backup goes back (else the new bundle, once whole); then the hidden copies are removed.
    static void recoverInterruptedReplacement(const std::filesystem::path &current);

    static bool exchangeItems(const std::filesystem::path &first, const std::filesystem::path &second);

    // Moves a file or folder; across file systems it is copied (links as links) and the source
    // removed. Throws `Base::Error`.
    static void moveItem(const std::filesystem::path &from, const std::filesystem::path &to);
};

} // namespace Ruskell
