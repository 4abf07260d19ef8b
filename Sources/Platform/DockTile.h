#pragma once

#include "Platform/Subscription.h"

#include <functional>
#include <string>

namespace Platform {

// This application's tile in the Dock, present while its activation policy is regular.
class DockTile {
public:
    virtual ~DockTile() = default;

    // The tile was clicked, or the running application was opened again (the system's reopen
    // request), with whether the application has visible windows; on the main queue.
    virtual Subscription observeReopen(std::function<void(bool hasVisibleWindows)> callback) = 0;
    // The application icon the tile shows (PNG bytes, a full-size icon); empty shows the bundle's
    // icon again. False, with the old image kept, when the bytes are not a PNG the Dock takes.
    virtual bool setImage(const std::string &png) = 0;
};

} // namespace Platform
