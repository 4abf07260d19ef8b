#pragma once

#include <filesystem>

namespace Platform {

// The user's folders, as the desktop session defines them (never the host's XDG places).
class Paths {
public:
    virtual ~Paths() = default;

    virtual std::filesystem::path home() = 0;
    // "~/Library/Application Support"
    virtual std::filesystem::path applicationSupport() = 0;
    // "~/Library/Preferences"
    virtual std::filesystem::path preferences() = 0;
    // The user's private temporary folder.
    virtual std::filesystem::path temporary() = 0;
};

} // namespace Platform
