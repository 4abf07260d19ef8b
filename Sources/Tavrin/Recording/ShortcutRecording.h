#pragma once

#include "LunketCore/Shortcut.h"
#include "SystemValues/AppEvent.h"

#include <optional>

namespace Tavrin {

// What every shortcut recorder control is to the input taps: while it records, the keyboard tap
// hands it key-downs and Fn presses (and swallows them), the mouse-gesture tap leaves button
// presses in the program's windows alone. A recorder is destroyed on the main thread; its
// destruction ends its claim on the session, so the session never hands out a dead recorder.
class ShortcutRecording {
public:
    static constexpr std::uint16_t escapeKeyCode = 53;
    static constexpr std::uint16_t functionKeyCode = 63;
    static constexpr std::uint64_t functionFlag = 0x800000;
    static constexpr std::uint64_t eventMask = 0x1400; // key-down and flags-changed
    static constexpr const char *functionLabel = "fn";

    virtual ~ShortcutRecording();

    virtual bool isRecording() const = 0;
    // Offers one key event; the caller swallows it whatever the recorder does with it.
    virtual void record(const SystemValues::AppEvent &event) = 0;

    // A key-down, or the press (not the release) of the bare Fn key.
    static bool acceptable(const SystemValues::AppEvent &event);
    // The combination an acceptable event records: only Shift, Control, Option and Command are
    // kept, Fn is labelled "fn"; nothing for Escape, which cancels.
    static std::optional<LunketCore::Shortcut> shortcutOf(const SystemValues::AppEvent &event);
};

} // namespace Tavrin
