#pragma once

#include "Platform/EventTap.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace PlatformFakes {

class FakeEventSystem;

// A tap in the fake's tap list: one of this process (made through `createTap`) or a foreign one a
// test added. It remembers every event its callback saw, as it stood at the tap's place, and every
// call made on it, so that the order of its owner's steps can be seen.
class FakeEventTap : public Platform::EventTap {
public:
    struct Setup {
        std::uint32_t id = 0;
        pid_t pid = 0;
        SystemValues::TapPoint point = SystemValues::TapPoint::HID;
        SystemValues::TapOptions options = SystemValues::TapOptions::Default;
        std::uint64_t mask = 0;
    };

    FakeEventTap(FakeEventSystem &system, Setup setup, Platform::TapCallback callback, bool attached);

    std::uint32_t identifier() const override { return setup_.id; }
    void enable(bool enabled) override;
    bool isEnabled() const override { return valid_ && enabled_; }
    bool isValid() const override { return valid_; }
    void invalidate() override;
    void attach(Platform::RunLoop &loop) override;
    void detach() override;

    const Setup &setup() const { return setup_; }
    bool isAttached() const { return attached_; }
    const std::vector<SystemValues::Event> &seen() const { return seen_; }
    void clearSeen() { seen_.clear(); }
    // The calls in the order made: "enable", "disable", "attach", "detach", "invalidate".
    const std::vector<std::string> &calls() const { return calls_; }

private:
    friend class FakeEventSystem;

    FakeEventSystem *system_; // null once the fake is gone
    Setup setup_;
    Platform::TapCallback callback_;
    bool attached_;
    bool enabled_ = true;
    bool valid_ = true;
    bool timeOutNext_ = false;
    std::optional<std::uint32_t> pendingPseudo_;
    std::vector<SystemValues::Event> seen_;
    std::vector<std::string> calls_;
};

} // namespace PlatformFakes
