#pragma once

#include "Platform/Bundles.h"
#include "Platform/Tools.h"
#include "Ruskell/NativeUpdateConfiguration.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace Ruskell {

// `<program> --verify-update-archive <zip> <version> <build> <sha256>`: checks an update archive
// exactly as the installer would stage it, and says so in one line. Called by the process entry
// before anything else is set up.
class NativeUpdateArchiveVerification {
public:
    static constexpr std::string_view argument = "--verify-update-archive";

    struct Ports {
        Platform::Tools &tools;
        Platform::Bundles &bundles;
        std::filesystem::path temporary; // where the staging folder is made
    };

    // None when the arguments are not this mode's; else 0 (passed) or 1 (failed), with one line on
    // `out` ("UPDATE VERIFY PASS: …") or `err` ("UPDATE VERIFY FAILED: <reason>"). Runs the Qt
    // event loop of the calling thread while the tools run (an application object must exist).
    static std::optional<int> runIfRequested(const NativeUpdateConfiguration &configuration,
                                             const std::vector<std::string> &arguments, Ports ports,
                                             std::ostream &out, std::ostream &err);
};

} // namespace Ruskell
