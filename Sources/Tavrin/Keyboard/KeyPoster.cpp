/*
 * Turns a shortcut into output along one of two paths. `post` first offers it to the virtual
 * keyboard; when that declines, `Events::post` builds a key event, marks it and posts it at the
 * HID point. The callback given to the virtual keyboard leads to the same `Events::post`, so both
 * fallbacks produce the same event.
 */
#include "Tavrin/Keyboard/KeyPoster.h"

#include "Platform/OwnEventMarkers.h"
#include "SystemValues/EventConstants.h"

namespace Tavrin {

KeyPoster::KeyPoster(Platform::EventSystem &events, VirtualKeyboard &virtualKeyboard)
    : virtualKeyboard_(virtualKeyboard), events_(std::make_shared<const Events>(Events{events})) {}

bool KeyPoster::sendsKeys(const LunketCore::MappingRule &rule) {
    return !rule.action || *rule.action == Domvel::Action::shortcut;
}

void KeyPoster::post(const LunketCore::Shortcut &shortcut, bool keyDown, std::int64_t repeatValue,
                     std::uint64_t timestamp) {
    // The callback holds the events weakly: once the poster and its shared `Events` are gone, a
    // late refusal posts nothing.
    std::weak_ptr<const Events> weak = events_;
    const bool viaDevice =
        virtualKeyboard_.post(shortcut, keyDown, [weak, shortcut, keyDown, repeatValue, timestamp] {
            if (auto events = weak.lock())
                events->post(shortcut, keyDown, repeatValue, timestamp);
        });
    if (!viaDevice)
        events_->post(shortcut, keyDown, repeatValue, timestamp);
}

void KeyPoster::releaseHeld(const std::vector<LunketCore::MappedKey> &held) {
    // Suppressed answers never put a key down, and action rules send none, so neither needs a
    // key-up.
    for (const auto &answer : held)
        if (!answer.suppressOutput && sendsKeys(answer.rule()))
            post(answer.shortcut, false, 0, 0);
}

void KeyPoster::Events::post(const LunketCore::Shortcut &shortcut, bool keyDown, std::int64_t repeatValue,
                             std::uint64_t timestamp) const {
    auto event = events.createKeyboardEvent(nullptr, shortcut.keyCode(), keyDown);
    if (!event)
        return;
    // Fn travels as a modifier change, so its press and release differ by the flag, not by the
    // event type.
    if (shortcut.isFunctionKey()) {
        event->type = SystemValues::EventType::FlagsChanged;
        event->flags = keyDown ? SystemValues::EventFlag::SecondaryFn : 0;
    } else {
        event->flags =
            shortcut.modifiers() |
            (SystemValues::KeyCode::isArrow(shortcut.keyCode()) ? SystemValues::EventFlag::ArrowKey : 0);
    }
    event->setIntegerField(SystemValues::EventField::KeyboardAutorepeat, repeatValue);
    // 0 means the caller has no original event to take a time from, as with a timed-out single
    // press.
    if (timestamp != 0)
        event->timestamp = timestamp;
    event->setIntegerField(SystemValues::EventField::SourceUserData, Platform::EventMarker::Keyboard);
    events.post(SystemValues::TapPoint::HID, *event);
}

} // namespace Tavrin
