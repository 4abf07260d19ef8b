#include "Tavrin/Keyboard/SwitcherKeys.h"

#include "Platform/Fakes/FakeInputSources.h"

#include <gtest/gtest.h>

#include <memory>

namespace SwitcherKeysTests {

namespace {

using PlatformFakes::TableKeyboardLayout;

// The letter table reads each key as pressed on its own: a dead key types nothing then, so it gives
// no letter even where its mark, typed at once, would be one (key 0 here waits for the next key).
TEST(SwitcherKeys, TheLetterTableLeavesOutDeadKeysAndKeysWithoutALetter) {
    PlatformFakes::FakeInputSources sources;
    sources.layout = std::make_shared<TableKeyboardLayout>(
        "com.example.deadA",
        std::map<std::uint16_t, TableKeyboardLayout::Key>{
            {0, {u"a", u"A", true}}, {1, {u"s", u"S"}}, {18, {u"1", u"!"}}, {27, {u"-", u"_"}}});
    EXPECT_EQ(Tavrin::SwitcherKeys::shortcutTable(sources),
              (Tavrin::SwitcherKeys::ShortcutTable{{1, "S"}, {18, "1"}}));

    sources.layout = std::make_shared<TableKeyboardLayout>(TableKeyboardLayout::withoutKeyData());
    EXPECT_TRUE(Tavrin::SwitcherKeys::shortcutTable(sources).empty());
}

} // namespace

} // namespace SwitcherKeysTests
