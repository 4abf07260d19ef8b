#pragma once

#include "Domvel/Action.h"
#include "Platform/Clock.h"
#include "Platform/EventSystem.h"
#include "SystemValues/Event.h"

#include <vector>

namespace Tavrin {

// The six media actions as the system-defined special-key events an Apple keyboard's media keys
// produce, so the system's volume display and the active player react as to the physical keys.
class MediaActions {
public:
    MediaActions(Platform::EventSystem &events, Platform::Clock &clock);

    // The key-down then the key-up event of the action's media key, each stamped as our own.
    // Throws `ActionFailure` for any other action or when an event cannot be made.
    std::vector<SystemValues::Event> events(Domvel::Action action);
    // Posts both at the HID point; nothing is posted when building them fails.
    void run(Domvel::Action action);

private:
    SystemValues::Event event(std::int32_t keyType, bool down);

    Platform::EventSystem &events_;
    Platform::Clock &clock_;
};

} // namespace Tavrin
