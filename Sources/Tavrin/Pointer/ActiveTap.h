#pragma once

#include "Platform/EventSystem.h"
#include "Platform/Logger.h"

#include <cstdint>
#include <memory>

namespace Tavrin {

// The one event tap of a pointer tap: active, at the head of the session tap point, attached to the
// main loop. Its owner decides about trust and about its own state; this holds the tap's lifecycle.
//
// Threading: main thread only.
class ActiveTap {
public:
    ActiveTap(Platform::EventSystem &events, std::uint64_t mask, const Platform::Logger &log);
    ~ActiveTap() { remove(); }
    ActiveTap(const ActiveTap &) = delete;
    ActiveTap &operator=(const ActiveTap &) = delete;

    // A tap that exists but that the system has invalidated: its owner stops before installing anew.
    bool isStale() const { return tap_ && !tap_->isValid(); }
    // Re-enables the valid tap, or installs a new one (nothing when creation fails: logged).
    void install(Platform::TapCallback callback);
    // Disables and removes the tap. Safe at any time.
    void remove();
    // After the system switched the tap off.
    void reenable();
    // Whether the tap exists and the system reports it enabled.
    bool isListening() const { return tap_ && tap_->isEnabled(); }

private:
    Platform::EventSystem &events_;
    std::uint64_t mask_;
    const Platform::Logger &log_;
    std::shared_ptr<Platform::EventTap> tap_;
};

} // namespace Tavrin
