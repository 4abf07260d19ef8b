#pragma once

#include "Platform/Paths.h"

namespace Platform::Simulated {

// The session's folders: HOME and TMPDIR as the session gave them to this process, or, for a
// process that started the session itself, the session's own.
class SessionPaths : public Paths {
public:
    SessionPaths(std::filesystem::path home, std::filesystem::path temporary)
        : home_(std::move(home)), temporary_(std::move(temporary)) {}

    std::filesystem::path home() override { return home_; }
    std::filesystem::path applicationSupport() override { return home_ / "Library" / "Application Support"; }
    std::filesystem::path preferences() override { return home_ / "Library" / "Preferences"; }
    std::filesystem::path temporary() override { return temporary_; }

private:
    std::filesystem::path home_;
    std::filesystem::path temporary_;
};

} // namespace Platform::Simulated
