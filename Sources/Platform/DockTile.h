#pragma once

#include "Platform/Subscription.h"

#include <functional>

namespace Platform {

// This application's tile in the Dock, present while its activation policy is regular.
class DockTile {
public:
    virtual ~DockTile() = default;

    // The tile was clicked, or the running application was opened again (the system's reopen
    // request), with whether the application has visible windows; on the main queue.
    virtual Subscription observeReopen(std::function<void(bool hasVisibleWindows)> callback) = 0;
};

} // namespace Platform
