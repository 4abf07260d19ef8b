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

    const std::filesystem::path &root() const { return root_; }

private:
    std::filesystem::path root_;
};

} // namespace Platform
