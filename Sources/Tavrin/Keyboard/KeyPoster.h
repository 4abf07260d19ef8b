#pragma once

#include "LunketCore/MappedKey.h"
#include "LunketCore/MappingRule.h"
#include "LunketCore/Shortcut.h"
#include "Platform/EventSystem.h"
#include "Tavrin/Keyboard/VirtualKeyboard.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tavrin {

// How the keyboard tap's answers leave: a bare Fn through the virtual keyboard while it is ready;
// anything else, and a report the device could not take, as a key event posted at the HID point and
// marked as the program's own, so the program's taps let it pass.
//
// Threading: `post` and `releaseHeld` from the main thread or the double-press waiter thread. A
// report the device refused is posted as an event on the main thread, and not once the poster is
// gone.
class KeyPoster {
public:
    KeyPoster(Platform::EventSystem &events, VirtualKeyboard &virtualKeyboard);

    // `repeatValue` goes into the autorepeat field; a `timestamp` of 0 keeps the new event's own.
    void post(const LunketCore::Shortcut &shortcut, bool keyDown, std::int64_t repeatValue,
              std::uint64_t timestamp);
    // Posts a key-up for every held answer that leaves as keys: the tap lost their releases.
    void releaseHeld(const std::vector<LunketCore::MappedKey> &held);

    // Whether a rule's answer leaves as keys (no action, or the shortcut action) rather than as an
    // action run.
    static bool sendsKeys(const LunketCore::MappingRule &rule);

private:
    // Shared with a refused report's fallback, which may outlive the poster.
    struct Events {
        Platform::EventSystem &events;
        void post(const LunketCore::Shortcut &shortcut, bool keyDown, std::int64_t repeatValue,
                  std::uint64_t timestamp) const;
    };

    VirtualKeyboard &virtualKeyboard_;
    std::shared_ptr<const Events> events_;
};

} // namespace Tavrin
