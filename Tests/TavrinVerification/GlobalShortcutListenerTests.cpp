/*
 * Exercises a tap listener that either records an event in a Capture and swallows it, or lets it
 * pass, and the text that lists the records. The table test gives every row a fresh Capture, so
 * rows cannot influence each other. The second test sends two events into one Capture and checks
 * what was stored of them and in which order.
 */
#include "Tavrin/Verification/Input/GlobalShortcutVerification.h"

#include "Platform/OwnEventMarkers.h"

#include <gtest/gtest.h>

namespace {

using Tavrin::GlobalShortcutVerification;
namespace EventType = SystemValues::EventType;
namespace EventField = SystemValues::EventField;

struct Case {
    const char *what;
    std::uint32_t type;
    std::int64_t keyCode;
    std::uint64_t flags;
    std::int64_t marker;
    bool recorded;
};

// A missing marker alone does not decide: keys 63 and 36 are recorded with marker 0, while key 105
// passes. 0x10000 is one above the largest 16-bit value and must not be cut down to key code 0, so
// it passes even with the Keyboard marker.
const Case cases[] = {
    {"the keyboard tap's output", EventType::KeyDown, 8, 0x120100, Platform::EventMarker::Keyboard, true},
    {"a Fn change from a keyboard", EventType::FlagsChanged, 63, 0x800000, 0, true},
    {"an unmarked Return", EventType::KeyUp, 36, 0x100, 0, true},
    {"the posted source combination", EventType::KeyDown, 105, 0xC0000, 0, false},
    {"another program's marker", EventType::KeyDown, 8, 0x120000, Platform::EventMarker::Wheel, false},
    {"a key code outside 16 bits", EventType::KeyDown, 0x10000, 0, Platform::EventMarker::Keyboard, false},
};

} // namespace

TEST(GlobalShortcutListener, RecordsAndSwallowsOnlyTheOutputUnderTestAndPassesTheRestUnchanged) {
    for (const auto &c : cases) {
        auto event = SystemValues::Event::keyboard(0, true, c.marker);
        event.type = c.type;
        event.flags = c.flags;
        event.setIntegerField(EventField::KeyboardKeycode, c.keyCode);
        // The copy reveals any change the listener makes to the event, whichever verdict it
        // returns.
        const auto before = event;
        GlobalShortcutVerification::Capture capture;
        const auto verdict = GlobalShortcutVerification::listen(capture, event);
        EXPECT_EQ(verdict == Platform::TapVerdict::swallow, c.recorded) << c.what;
        EXPECT_EQ(capture.events.size(), c.recorded ? 1u : 0u) << c.what;
        EXPECT_EQ(event, before) << c.what;
    }
}

TEST(GlobalShortcutListener, KeepsOnlyTheModifierBitsAndTheFnFlagAndListsTheRecords) {
    GlobalShortcutVerification::Capture capture;
    auto down = SystemValues::Event::keyboard(8, true, Platform::EventMarker::Keyboard);
    // Of these bits 0x120000 stays as the modifiers and 0x800000 becomes the separate fn value;
    // 0x10000 and 0x100 are dropped.
    down.flags = 0x120000 | 0x800000 | 0x10000 | 0x100;
    GlobalShortcutVerification::listen(capture, down);
    auto up = SystemValues::Event::keyboard(63, false);
    up.type = EventType::FlagsChanged;
    up.flags = 0;
    GlobalShortcutVerification::listen(capture, up);
    EXPECT_EQ(capture.events,
              (std::vector<GlobalShortcutVerification::Captured>{{EventType::KeyDown, 8, 0x120000, true},
                                                                 {EventType::FlagsChanged, 63, 0, false}}));
    EXPECT_EQ(
        GlobalShortcutVerification::listing(capture.events),
        "[{type 10, keyCode 8, modifiers 0x120000, fn on}, {type 12, keyCode 63, modifiers 0x0, fn off}]");
    EXPECT_EQ(GlobalShortcutVerification::listing({}), "[]");
}
