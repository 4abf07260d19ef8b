#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

namespace SimDesktop {

class Loop;
class SessionConfig;
class Router;
class HidServices;

// Input entering at the HID point as hardware would send it: keys with the held HID flags, Caps
// Lock toggling, the last key pressed repeating while it is held, mouse buttons with click counts.
class InputInjector {
public:
    InputInjector(Loop &loop, const SessionConfig &config, Router &router, HidServices &hid)
        : loop_(loop), config_(config), router_(router), hid_(hid) {}

    void key(std::uint32_t code, bool down, bool repeat = false);
    // Down, held with timed repeats when `autorepeat`; a key already held is a sender's own repeat.
    void press(std::uint32_t code, bool autorepeat);
    void release(std::uint32_t code);
    void hold(std::uint32_t code, std::chrono::milliseconds duration);
    void fn(bool down);
    // The Globe key down and up shortly after a Fn change; `done` runs once both are in.
    void companion(std::function<void()> done);
    void mouse(std::uint32_t type, std::uint32_t button);
    // Moves the pointer, dragging with whichever buttons are held.
    void moveTo(double x, double y);
    void button(std::uint32_t button, bool down);

private:
    void scheduleRepeat(std::uint32_t code, double seconds);
    void stopRepeat();

    Loop &loop_;
    const SessionConfig &config_;
    Router &router_;
    HidServices &hid_;
    bool capsLocked_ = false;
    std::uint64_t lastClickTime_ = 0;
    int clickCount_ = 0;
    std::uint32_t heldButtons_ = 0;
    std::set<std::uint32_t> heldKeys_;       // injected keys now down
    std::optional<std::uint32_t> repeating_; // the key that autorepeats
    std::uint64_t repeatTimer_ = 0;
};

} // namespace SimDesktop
