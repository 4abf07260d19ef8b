#pragma once

#include "Tavrin/Window/AppDelegate.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tavrin {

// What kind of process this is: the command line is offered first to the modes that must run
// before any application object exists (the update helper, the archive verification); otherwise
// the application and its delegate are made on the main thread and the event loop runs.
namespace ProcessEntry {

struct EarlyModes {
    // The status to end the process with when the command line was this mode's call.
    using Mode = std::function<std::optional<int>(const std::vector<std::string> &arguments)>;
    Mode updateHelper;        // installs a staged update
    Mode archiveVerification; // verifies an update archive
};

// `useDesktop` joins the session and installs the backend; it runs before the application object
// exists, as the platform requires.
int run(int argc, char **argv, const std::function<Platform::Desktop &()> &useDesktop,
        const EarlyModes &early = {}, AppDelegate::Seams seams = {});

} // namespace ProcessEntry

} // namespace Tavrin
