/*
 * Checks the conversion of low-level input events to application events and back, and the
 * table-driven keyboard layouts that supply key characters. The first tests hand a layout to the
 * conversion directly, while the third goes through the desktop, which takes the layout from its
 * input sources. The last test drives the layouts alone, with the dead-key state held by the
 * caller between calls.
 */
#include "Platform/Fakes/FakeDesktop.h"
#include "Platform/Fakes/TableKeyboardLayout.h"
#include "SystemValues/AppEvent.h"

#include <gtest/gtest.h>

using namespace Platform;
using namespace SystemValues;
using PlatformFakes::TableKeyboardLayout;

namespace {

TEST(AppEvent, KeysGetCharactersFromTheLayoutAndFlagChangesGetNone) {
    const auto us = TableKeyboardLayout::usANSI();
    Event down = Event::keyboard(3, true);
    // The extra bit 0x100 must not survive the conversion: only Shift and Command are expected in
    // the result.
    down.flags = EventFlag::Shift | EventFlag::Command | 0x100;
    const auto app = AppEvent::from(down, &us);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->characters, "F");
    // Still a capital, because Shift counts here even though the other modifiers are ignored.
    EXPECT_EQ(app->charactersIgnoringModifiers, "F");
    EXPECT_EQ(app->modifierFlags, EventFlag::Shift | EventFlag::Command);

    // Code 63 retyped to a flags change with Fn: converts, without characters.
    Event fn = Event::keyboard(63, true);
    fn.type = EventType::FlagsChanged;
    fn.flags = EventFlag::SecondaryFn;
    const auto fnApp = AppEvent::from(fn, &us);
    ASSERT_TRUE(fnApp);
    EXPECT_EQ(fnApp->keyCode, 63);
    EXPECT_EQ(fnApp->modifierFlags, EventFlag::SecondaryFn);
    // Characters are absent here, not an empty string, so a caller has to test for them before
    // reading.
    EXPECT_FALSE(fnApp->characters);
    EXPECT_FALSE(AppEvent::from(Event::empty({}), &us));
}

TEST(AppEvent, SystemDefinedMediaKeysRoundTrip) {
    const auto volumeUp =
        AppEvent::otherEvent(EventType::SystemDefined, {}, 0xA00, 77, 0, 8, (0 << 16) | 0xA00, -1);
    const Event quartz = volumeUp.event();
    EXPECT_EQ(quartz.type, EventType::SystemDefined);
    EXPECT_EQ(quartz.data1, 0xA00);
    // No layout is needed, as this type of event has no characters to look up.
    EXPECT_EQ(AppEvent::from(quartz, nullptr), volumeUp);
}

TEST(AppEvent, ConversionThroughTheDesktopUsesItsLayoutAndCanFail) {
    PlatformFakes::FakeDesktop desktop;
    desktop.inputSources().layout = std::make_shared<TableKeyboardLayout>(TableKeyboardLayout::azerty());
    const auto app = desktop.events().appEvent(Event::keyboard(18, true));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->characters, "&");
    // The same conversion that just succeeded now comes back empty, so callers have to check the
    // result even for a valid key.
    desktop.events().failCreation(PlatformFakes::FakeEventSystem::Creation::appEvent);
    EXPECT_FALSE(desktop.events().appEvent(Event::keyboard(18, true)));
}

TEST(TableKeyboardLayout, DeadKeysWaitForTheNextKey) {
    const auto layout = TableKeyboardLayout::usInternational();
    // Carries a pending dead key from one call to the next. Code 39 succeeds with no characters
    // and leaves the state non-zero; code 14 then uses it up, giving é and setting the state back
    // to 0. Losing the state between the calls would lose the accent.
    std::uint32_t state = 0;
    auto t = layout.translate(39, KeyTranslator::KeyAction::down, 0, 0, 0, state);
    EXPECT_EQ(t.status, 0);
    EXPECT_TRUE(t.characters.empty());
    EXPECT_NE(state, 0u);
    t = layout.translate(14, KeyTranslator::KeyAction::down, 0, 0, 0, state);
    EXPECT_EQ(t.characters, u"é");
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(
        TableKeyboardLayout::usANSI().translate(3, KeyTranslator::KeyAction::down, 0, 0, 0, state).characters,
        u"f");
    EXPECT_NE(
        TableKeyboardLayout::azerty().translate(3, KeyTranslator::KeyAction::down, 0, 0, 0, state).characters,
        u"f");
    // A layout without key data says so through the status, so empty characters alone do not tell
    // this case from a dead key.
    EXPECT_EQ(TableKeyboardLayout::withoutKeyData()
                  .translate(3, KeyTranslator::KeyAction::down, 0, 0, 0, state)
                  .status,
              KeyTranslator::missingKeyDataStatus);
}

} // namespace
