#pragma once

#include "Platform/Bundle.h"

#include <optional>
#include <string>

namespace Platform {

// Application bundles: opened by path (system paths such as "/Applications/…" are the desktop's),
// the bundle the running program came from, and the files inside one. Paths given and answered
// are as the program names them; `SystemPaths` maps them when a file itself must be touched.
class Bundles {
public:
    virtual ~Bundles() = default;

    // None when the path holds no bundle with a readable Info.plist.
    virtual std::optional<Bundle> open(const std::string &path) = 0;
    // The bundle that encloses the running executable; none when it runs outside one.
    virtual std::optional<Bundle> mainBundle() = 0;
    // "<resources>/<name>[.<extension>]" when that file exists in the bundle.
    virtual std::optional<std::string> pathForResource(const Bundle &bundle, const std::string &name,
                                                       const std::string &extension = {}) = 0;
    // A regular file this process may execute.
    virtual bool isExecutableFile(const std::string &path) = 0;
};

} // namespace Platform
