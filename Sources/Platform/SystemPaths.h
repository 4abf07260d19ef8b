#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace Platform {

// Maps the system's own paths into the desktop's root folder, so that "/usr/bin/hidutil" runs the
// desktop's tool and never a host binary of the same name. Other paths ("/bin/sh", "/tmp", paths
// already inside the root) pass unchanged; resolving twice changes nothing.
class SystemPaths {
public:
    explicit SystemPaths(std::filesystem::path root);

    std::string resolve(std::string_view path) const;
    // For a "/bin/sh -c" script: only the token "/usr/bin/open" is rewritten.
    std::string resolveScript(std::string_view script) const;

    // A path the session handed over (a panel's answer, a dropped file), named as the program names
    // paths. The session's user sees the root as "/": a system name stays one (`resolve` maps it
    // when a file is touched), any other path is the file inside the root. A path already inside
    // the root is kept; translating twice changes nothing.
    std::string fromSession(std::string_view path) const;
    // A path inside the root named as the program names it: the system name where the file lies in
    // one of the system's places, the path itself elsewhere, so that it resolves back to the file.
    std::string systemName(std::string_view path) const;
    // A path as the session's user reads it, as the file panels show it: one inside the root is the
    // path below it ("/Users/root/tavrin.json"); any other path is itself.
    std::string sessionPath(std::string_view path) const;
    // A text for the session's user that may name paths (a system error's message): each path inside
    // the root named as `sessionPath` names it.
    std::string sessionText(std::string_view text) const;

    const std::filesystem::path &root() const { return root_; }

private:
    std::filesystem::path root_;
};

} // namespace Platform
