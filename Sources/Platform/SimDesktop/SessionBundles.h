#pragma once

#include "Platform/Bundles.h"
#include "Platform/SystemPaths.h"

#include <filesystem>

namespace Platform::Simulated {

// Bundles on the session's disk: system paths are read inside the session's root, and a bundle
// found there is named by its system path again ("/Applications/Tavrin.app"), so what the program
// reads back is what it would read on the real system. The main bundle is the one enclosing the
// running executable, wherever it lies.
class SessionBundles : public Bundles {
public:
    SessionBundles(const SystemPaths &paths, std::filesystem::path executable)
        : paths_(paths), executable_(std::move(executable)) {}

    std::optional<Bundle> open(const std::string &path) override;
    std::optional<Bundle> mainBundle() override;
    std::optional<std::string> pathForResource(const Bundle &bundle, const std::string &name,
                                               const std::string &extension) override;
    bool isExecutableFile(const std::string &path) override;

private:
    // The path as the program names it: inside the root, the system path.
    std::string systemForm(const std::filesystem::path &path) const;

    const SystemPaths &paths_;
    std::filesystem::path executable_;
};

} // namespace Platform::Simulated
