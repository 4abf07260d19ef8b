#pragma once

#include "Platform/AXElement.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Platform {

// Answers the Accessibility application element of this very process from inside it. Asking the
// desktop instead would route the request back into our own main thread, which is the one
// waiting for the answer when a check searches and presses its own controls. The UI toolkit's
// bridge installs the one provider; without it our element is the desktop's like any other.
class OwnProcessAccessibility {
public:
    // The desktop's element of this process's window with that number (0: the application): it
    // answers what the desktop keeps for our windows (AXWindows, AXPosition, AXRaise …). May
    // return null when there is no desktop.
    using DesktopElement = std::function<AXElementRef(std::uint32_t windowNumber)>;

    virtual ~OwnProcessAccessibility() = default;
    virtual AXElementRef applicationElement(const DesktopElement &desktop) = 0;

    // Replaces the installed provider (null removes it). Thread-safe.
    static void install(std::shared_ptr<OwnProcessAccessibility> provider);
    static std::shared_ptr<OwnProcessAccessibility> installed();
};

} // namespace Platform
