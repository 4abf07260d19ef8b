#pragma once

#include "Platform/LocalMonitors.h"

namespace Platform::Simulated {

// The local monitors of a Qt program on the desktop: the `simdesktop` plugin runs them on the GUI
// thread before Qt delivers an event.
class QtLocalMonitors : public LocalMonitors {
public:
    Subscription addLocalMonitor(std::uint64_t mask, Handler handler) override;
};

} // namespace Platform::Simulated
