#pragma once

#include "Platform/Desktop.h"

namespace Platform {

// The real desktop: this process's connection to the session's desktop server.
class DesktopClient {
public:
    // The one process-wide desktop; connects on first use. Throws `Base::Error` when no desktop can
    // be reached or started.
    static Desktop &shared();
};

} // namespace Platform
