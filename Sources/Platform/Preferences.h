#pragma once

#include "Platform/UserDefaults.h"

#include <memory>
#include <string>

namespace Platform {

class Preferences {
public:
    static constexpr const char *globalDomain = "NSGlobalDomain";

    virtual ~Preferences() = default;

    // The program's own domain (its bundle identifier).
    virtual std::shared_ptr<UserDefaults> standard() = 0;
    // Another application's domain ("com.apple.dock") or the global one. The same object for the
    // same name within a process.
    virtual std::shared_ptr<UserDefaults> domain(const std::string &name) = 0;
};

} // namespace Platform
