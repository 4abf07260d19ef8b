#pragma once

#include "Platform/EventTap.h"
#include "Platform/Logger.h"
#include "Platform/RunLoop.h"
#include "Platform/TapOrder.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Platform {

// The one way a tap of this process goes: disabled first, so the desktop stops routing events to it
// before its source leaves the loop, then detached, then invalidated.
void removeTap(EventTap &tap);

// One event tap of this process, held so that it is removed (disabled, detached from its loop,
// then invalidated) when it is let go, replaced or its holder destroyed: no tap outlives the part
// of the program that answers it. A holder made with a place (an order, a role, a tap point and a
// mask) also creates its tap there, active and attached to the main loop; any holder takes a tap
// made otherwise through `hold` or `adopt`. Its owner decides about trust and about its own state.
// A holder moves; the tap it leaves behind is removed when the new holder goes.
//
// Threading: main thread only; a holder moved out under its owner's lock removes its tap where it
// is destroyed, outside that lock.
class ActiveTap {
public:
    // A holder of taps its owner makes.
    ActiveTap() = default;
    // Taps in `role`'s place at `point`; `log` hears each one installed, refused or removed.
    ActiveTap(TapOrder &order, TapRole role, SystemValues::TapPoint point, std::uint64_t mask,
              const Logger &log);
    ~ActiveTap() { remove(); }
    ActiveTap(ActiveTap &&other) noexcept;
    ActiveTap &operator=(ActiveTap &&other) noexcept;
    ActiveTap(const ActiveTap &) = delete;
    ActiveTap &operator=(const ActiveTap &) = delete;

    // A tap that exists but that the system has invalidated: its owner stops before installing anew.
    bool isStale() const { return tap_ && !tap_->isValid(); }
    // Re-enables the valid tap, or installs a new one in the holder's place (nothing when creation
    // fails: logged). Only for a holder made with a place.
    void install(TapCallback callback);
    // Removes the tap held, then holds `tap` as it is (none: holds nothing).
    void hold(std::shared_ptr<EventTap> tap);
    // Holds `tap`, attached to `loop` and enabled.
    void adopt(std::shared_ptr<EventTap> tap, RunLoop &loop = RunLoop::main());
    // Disables, detaches and invalidates the tap, then lets it go. Safe at any time.
    void remove();
    // After the system switched the tap off.
    void reenable();
    // Whether the tap exists and the system reports it enabled.
    bool isListening() const { return tap_ && tap_->isEnabled(); }
    const std::shared_ptr<EventTap> &tap() const { return tap_; }
    EventTap *operator->() const { return tap_.get(); }
    explicit operator bool() const { return tap_ != nullptr; }

private:
    struct Place {
        TapOrder *order;
        TapRole role;
        SystemValues::TapPoint point;
        std::uint64_t mask;
        const Logger *log;
    };
    std::optional<Place> place_;
    std::shared_ptr<EventTap> tap_;
};

} // namespace Platform
