/*
 * Turns key, button and pointer actions into events and hands them to the router as hardware
 * input. press() and release() keep track of held keys and drive one repeat timer, while key()
 * maps the code, updates the router's HID flags and builds the event. moveTo() and button() both
 * go through mouse(), which adds the flags and the click count. Timers on the loop call back into
 * this object, so it has to outlive them.
 */
#include "SimDesktop/Server/Input/InputInjector.h"

#include "SimDesktop/Server/Input/HidServices.h"
#include "SimDesktop/Server/Input/Router.h"
#include "SimDesktop/Server/Loop/Loop.h"
#include "SimDesktop/Server/System/SessionConfig.h"

#include <algorithm>
#include <cmath>

namespace SimDesktop {

namespace {

// companion() sends its key down after one step and up after two, so at 10 and 20 ms.
constexpr std::chrono::milliseconds CompanionStep{10};

bool isFunctionKey(std::uint32_t code) {
    static const std::set<std::uint32_t> codes = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                                  103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
    return codes.count(code) > 0;
}

// Bits in heldButtons_: button 0 gives 1, button 1 gives 2, and all higher numbers share 4.
std::uint32_t bitOf(std::uint32_t button) {
    return button == 0 ? 1 : button == 1 ? 2 : 4;
}

} // namespace

void InputInjector::key(std::uint32_t code, bool down, bool repeat) {
    // Mapping comes first, so a key remapped to Caps Lock or to a modifier takes the matching
    // branch below.
    code = hid_.mapKey(code);
    Router &router = router_;
    std::uint64_t flags = router.hidFlags();
    Event e;
    e.timestamp = Event::now();
    e.location = router.pointer();
    e.setIntegerField(EventField::KeyboardKeycode, code);
    e.setIntegerField(EventField::SourceUserData, 0);
    if (code == KeyCode::CapsLock) {
        if (!down)
            return; // Caps Lock toggles on press
        capsLocked_ = !capsLocked_;
        flags = capsLocked_ ? (flags | EventFlag::AlphaShift) : (flags & ~EventFlag::AlphaShift);
        // Stored in the router before the event goes out, so later keys and mouse events carry the
        // new state too.
        router.setHidFlags(flags);
        e.type = EventType::FlagsChanged;
        e.flags = flags | EventFlag::NonCoalesced;
    } else if (std::uint64_t flag = modifierFlagOfKey(code)) {
        flags = down ? (flags | flag) : (flags & ~flag);
        router.setHidFlags(flags);
        e.type = EventType::FlagsChanged;
        e.flags = flags | EventFlag::NonCoalesced;
    } else {
        e.type = down ? EventType::KeyDown : EventType::KeyUp;
        e.flags = flags | EventFlag::NonCoalesced;
        e.setIntegerField(EventField::KeyboardAutorepeat, repeat ? 1 : 0);
        if (config_.json()["fnKeysAddFlags"].get<bool>()) {
            // The arrow keys are tested as one range of codes, from LeftArrow to UpArrow.
            if (code >= KeyCode::LeftArrow && code <= KeyCode::UpArrow)
                e.flags |= EventFlag::NumericPad | EventFlag::SecondaryFn;
            else if (isFunctionKey(code))
                e.flags |= EventFlag::SecondaryFn;
        }
    }
    router.inject(std::move(e));
}

void InputInjector::fn(bool down) {
    key(KeyCode::Function, down);
}

void InputInjector::hold(std::uint32_t code, std::chrono::milliseconds duration) {
    press(code, true);
    loop_.after(duration, [this, code] {
        if (heldKeys_.count(code)) // not released by hand meanwhile
            release(code);
    });
}

// Like a keyboard: the last key pressed repeats while it is held, after the session's delay and
// then at its interval; modifier keys never repeat. A sender that repeats by itself (the viewer
// passes the host's repeats on) sends the same key down again: that is a repeat, and from then on
// the sender drives the repeats.
void InputInjector::press(std::uint32_t code, bool autorepeat) {
    // The mapped code is tested as well, so an ordinary key that is remapped to a modifier does
    // not repeat either.
    const bool modifier = code == KeyCode::CapsLock || modifierFlagOfKey(hid_.mapKey(code));
    if (modifier) {
        heldKeys_.insert(code);
        key(code, true);
        return;
    }
    // Has to be read before the insert below, after which the key would always look held.
    const bool again = heldKeys_.count(code) > 0;
    // Ends the repeat of the key pressed before, or this key's own timer when the sender repeats
    // it; in the second case no new timer is started.
    stopRepeat();
    heldKeys_.insert(code);
    key(code, true, again);
    if (autorepeat && !again)
        scheduleRepeat(code, config_.json()["autorepeat"]["delay"].get<double>());
}

void InputInjector::release(std::uint32_t code) {
    // Only the repeating key stops the timer: with A held and then B, releasing A leaves B
    // repeating.
    if (repeating_ == code)
        stopRepeat();
    heldKeys_.erase(code);
    key(code, false);
}

// Each timer fires once and schedules the next, so the interval is read afresh for every repeat.
void InputInjector::scheduleRepeat(std::uint32_t code, double seconds) {
    repeating_ = code;
    // Rounded to whole milliseconds and at least 1: 0.0334 s gives 33 ms, and 0 gives 1 ms instead
    // of a timer with no delay.
    auto delay = std::chrono::milliseconds(std::max(1L, std::lround(seconds * 1000)));
    repeatTimer_ = loop_.after(delay, [this, code] {
        // This timer has fired; clearing its id keeps stopRepeat() from cancelling a spent one.
        repeatTimer_ = 0;
        if (repeating_ != code)
            return;
        key(code, true, true);
        scheduleRepeat(code, config_.json()["autorepeat"]["interval"].get<double>());
    });
}

void InputInjector::stopRepeat() {
    if (repeatTimer_)
        loop_.cancel(repeatTimer_);
    repeatTimer_ = 0;
    repeating_.reset();
}

// The Globe key events a keyboard sends with a Fn change, a little later, within the time the
// program's tap watches for them.
void InputInjector::companion(std::function<void()> done) {
    loop_.after(CompanionStep, [this] { key(KeyCode::FnCompanion, true); });
    // Both timers start now, so the key goes up one step after it went down, and `done` runs after
    // that.
    loop_.after(2 * CompanionStep, [this, done = std::move(done)] {
        key(KeyCode::FnCompanion, false);
        done();
    });
}

void InputInjector::mouse(std::uint32_t type, std::uint32_t button) {
    Router &router = router_;
    Event e = Event::mouse(type, router.pointer(), button);
    e.flags = router.hidFlags() | EventFlag::NonCoalesced;
    if (type == EventType::LeftMouseDown || type == EventType::RightMouseDown ||
        type == EventType::OtherMouseDown) {
        std::uint64_t now = Event::now();
        double interval = config_.json()["doubleClickInterval"].get<double>();
        // Only the time between presses counts, not the button or the place. With an interval of
        // 0.5 s, presses at 1.0, 1.3 and 1.9 s count 1, 2 and 1, as the last gap is 0.6 s.
        clickCount_ =
            (lastClickTime_ && double(now - lastClickTime_) / 1e9 <= interval) ? clickCount_ + 1 : 1;
        lastClickTime_ = now;
    }
    // Releases and drags carry the count of the press before them; plain moves carry none.
    if (type != EventType::MouseMoved)
        e.setIntegerField(EventField::MouseClickState, clickCount_);
    router.inject(std::move(e));
}

void InputInjector::moveTo(double x, double y) {
    // The router limits the point to the displays, and mouse() reads it back, so the event carries
    // the limited position. With several buttons held, left goes before right, and right before
    // the others.
    router_.setPointer({x, y});
    std::uint32_t type = EventType::MouseMoved;
    std::uint32_t button = 0;
    if (heldButtons_ & 1)
        type = EventType::LeftMouseDragged;
    else if (heldButtons_ & 2) {
        type = EventType::RightMouseDragged;
        button = 1;
    } else if (heldButtons_) {
        type = EventType::OtherMouseDragged;
        button = 2;
    }
    mouse(type, button);
}

void InputInjector::button(std::uint32_t button, bool down) {
    // Picks the event type and the held bit only. The event keeps the real number, so button 4
    // goes out as OtherMouseDown with button 4.
    const std::uint32_t which = std::min(button, 2u);
    static constexpr std::uint32_t downs[] = {EventType::LeftMouseDown, EventType::RightMouseDown,
                                              EventType::OtherMouseDown};
    static constexpr std::uint32_t ups[] = {EventType::LeftMouseUp, EventType::RightMouseUp,
                                            EventType::OtherMouseUp};
    if (down)
        heldButtons_ |= bitOf(which);
    else
        heldButtons_ &= ~bitOf(which);
    mouse(down ? downs[which] : ups[which], button);
}

} // namespace SimDesktop
