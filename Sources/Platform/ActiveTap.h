#pragma once

#include "Platform/Logger.h"
#include "Platform/TapOrder.h"

#include <cstdint>
#include <memory>

namespace Platform {

// The one event tap of a pointer tap: active, at the session tap point in its role's place, attached
// to the main loop. Its owner decides about trust and about its own state; this holds the tap's lifecycle.
//
// Threading: main thread only.
class ActiveTap {
public:
    ActiveTap(Platform::TapOrder &order, Platform::TapRole role, std::uint64_t mask,
              const Platform::Logger &log);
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
    Platform::TapOrder &order_;
    Platform::TapRole role_;
    std::uint64_t mask_;
    const Platform::Logger &log_;
    std::shared_ptr<Platform::EventTap> tap_;
};

} // namespace Platform
