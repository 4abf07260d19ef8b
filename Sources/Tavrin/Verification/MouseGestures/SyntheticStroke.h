#pragma once

#include "Platform/EventSystem.h"
#include "SystemValues/Point.h"

#include <cstdint>
#include <optional>

namespace Tavrin {

// One mouse button held through a synthetic stroke: every event made without an event source (so
// it reaches the taps like hardware input), with the stroke's button number and exactly its flags,
// posted at the HID point. A stroke that ends early (a guard that stops it, an event that cannot be
// made, a cancelled wait) still posts the matching button-up where it last was, so no button is
// ever left held down in the session.
//
// Threading: any thread; posting is the event system's thread-safe post.
class SyntheticStroke {
public:
    // `button` is the event system's number: right (1) uses the right-button event types, every
    // other button the other-button ones.
    SyntheticStroke(Platform::EventSystem &events, std::uint32_t button, std::uint64_t flags);
    ~SyntheticStroke();
    SyntheticStroke(const SyntheticStroke &) = delete;
    SyntheticStroke &operator=(const SyntheticStroke &) = delete;

    // Each answers false, and posts nothing, when its event cannot be made.
    bool press(SystemValues::Point location);
    bool drag(SystemValues::Point location);
    bool release(SystemValues::Point location);

    bool isHeld() const { return held_.has_value(); }

private:
    bool post(std::uint32_t type, SystemValues::Point location);

    Platform::EventSystem &events_;
    std::uint32_t button_;
    std::uint64_t flags_;
    // Where the held button last was; none while it is up.
    std::optional<SystemValues::Point> held_;
};

} // namespace Tavrin
