#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace TestSupport {

// The lines of a session's log in which the desktop disabled a tap of the application
// `bundleIdentifier` because its callback did not answer in time ("tap 3 disabled (timeout) pid 812
// com.orvane.tavrin"). The desktop switches such a tap off for every application at once, so an
// end-to-end test in which the program's tap went off failed whatever else it saw.
std::vector<std::string> tapTimeouts(const std::filesystem::path &sessionRoot,
                                     const std::string &bundleIdentifier);

// The bundle identifier of the program itself, as it names itself to the desktop.
const std::string &programBundleIdentifier();

} // namespace TestSupport
