#pragma once

#include "Platform/ActiveTap.h"
#include "Platform/EventSystem.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tavrin {

// The action check's recording tap for the program's own media keys: an active session tap at the
// head of the list, on system-defined events only. A media key that carries the keyboard marker is
// recorded (its data1 word) and swallowed, so the check never changes the machine's volume or
// playback; every other event passes unchanged. It does not re-enable itself when the system
// switches it off: a check that loses its tap fails on its counts.
//
// Threading: main thread only (the tap is attached to the main loop).
class MediaKeyCapture {
public:
    explicit MediaKeyCapture(Platform::EventSystem &events) : events_(events) {}
    MediaKeyCapture(const MediaKeyCapture &) = delete;
    MediaKeyCapture &operator=(const MediaKeyCapture &) = delete;

    // False when the system refused the tap.
    bool install();
    void remove() { tap_.remove(); }

    // The data1 words recorded so far, in arrival order.
    const std::vector<std::int64_t> &values() const { return *values_; }
    void clear() { values_->clear(); }

private:
    Platform::EventSystem &events_;
    // Shared with the tap callback, which may outlive a removal still in flight.
    std::shared_ptr<std::vector<std::int64_t>> values_ = std::make_shared<std::vector<std::int64_t>>();
    Platform::ActiveTap tap_;
};

} // namespace Tavrin
