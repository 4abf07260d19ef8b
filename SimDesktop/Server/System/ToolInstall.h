#pragma once

#include <filesystem>

namespace SimDesktop {

// Puts the system tools and the multitouch framework into a session root at their system paths,
// as links to the built files listed in `simdesk-root-installs.txt` beside the server (and the
// fixture applications of `simdesk-root-apps.txt`, when built). Links, not
// copies: a test that links the framework and a client that loads it from the root then share one
// loaded library, and a rebuilt tool is live in every root at once. A place ending in ".app" gets
// the whole bundle that holds the built executable (the fixture applications), hard-linked.
class ToolInstall {
public:
    // Without `fixtureApplications` (a person's own session) the fixtures are left out, and taken
    // out of a root an earlier run put them in: its Applications folder holds what a user's would.
    static void install(const std::filesystem::path &root, bool fixtureApplications = true);
    // Removes one installed item (a test hook: "the framework is absent").
    static void remove(const std::filesystem::path &root, const std::filesystem::path &below);
};

} // namespace SimDesktop
