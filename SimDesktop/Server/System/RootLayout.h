#pragma once

#include <filesystem>
#include <string>

namespace SimDesktop {

// Lays out a session root like the real system: Applications/, System/Applications/ stub bundles,
// System/Library/CoreServices/Finder.app, usr/bin, Users/<name>/Library/…, private/tmp/<name> (0700),
// private/var/log. Existing files are kept, except the stand-in executables, which are refreshed.
class RootLayout {
public:
    static void materialise(const std::filesystem::path &root, const std::string &userName,
                            const std::filesystem::path &standInBinary, bool fixtureApplications = true);
    static std::filesystem::path finderBundle(const std::filesystem::path &root);
};

} // namespace SimDesktop
