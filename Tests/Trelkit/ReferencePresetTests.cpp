/*
 * Fixes the content of the reference preset and the rules by which migrate brings an existing list
 * of mappings up to it. Lists are compared as short text rows, which leave out ids and notes;
 * where identity matters, whole mappings are compared instead. An untouched older set is replaced,
 * a changed one is kept and added to, and mappings for single applications survive in both cases.
 */
#include "Trelkit/ReferencePreset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Trelkit;
using Domvel::Action;

namespace {

Mapping global(int fingers, Motion motion, Action action, bool enabled = true) {
    Mapping m("*", {fingers, motion}, action);
    m.enabled = enabled;
    return m;
}

// The six global mappings that migrate recognises as the older set. Tests change them by index, so
// their order matters here: 0 is the tap and 2 the swipe to the right.
std::vector<Mapping> olderDefaults() {
    return {global(3, Motion::tap, Action::middleClick), global(3, Motion::left, Action::back),
            global(3, Motion::right, Action::forward),   global(3, Motion::pinch, Action::closeTab),
            global(3, Motion::spread, Action::newTab),   global(4, Motion::up, Action::missionControl)};
}

// "3 right shortcut +" per row; "-" marks a disabled one.
std::vector<std::string> rows(const std::vector<Mapping> &mappings) {
    std::vector<std::string> result;
    for (const auto &m : mappings)
        result.push_back(std::to_string(m.gesture.fingers) + " " + std::string(m.gesture.motion.rawValue()) +
                         " " + std::string(m.action.rawValue()) + (m.enabled ? " +" : " -"));
    return result;
}

// The order is part of the expectation. Four fingers left, and likewise right, occur twice with
// different actions, and both rows of each pair are disabled.
const std::vector<std::string> presetRows{
    "3 right shortcut +",
    "3 left shortcut +",
    "3 rightTap brightnessUp +",
    "3 leftTap brightnessDown +",
    "3 up missionControl +",
    "3 down appWindows +",
    "4 left nextDesktop -",
    "4 right previousDesktop -",
    "3 tap middleClick +",
    "3 pinch closeTab +",
    "3 spread newTab +",
    "3 doubleTap emoji -",
    "4 click fullscreen -",
    "4 right minimize -",
    "4 left restore -",
    "4 down quitApp -",
    "4 up missionControl -",
    "5 tap showDesktopFiles -",
    "5 doubleTap hideDesktopFiles -",
};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(ReferencePreset, Rows) {
    const auto preset = ReferencePreset::mappings();
    EXPECT_EQ(rows(preset), presetRows);
    EXPECT_EQ(std::count_if(preset.begin(), preset.end(), [](const Mapping &m) { return m.enabled; }), 9);
    for (const auto &m : preset) {
        EXPECT_EQ(m.bundleID, "*");
        EXPECT_EQ(m.modifiers, 0u);
        // Present and false, unlike the optionals below, which are absent.
        EXPECT_EQ(m.showCursor, false);
        EXPECT_TRUE(m.note.has_value());
        EXPECT_FALSE(m.resource || m.applicationBundleID || m.hideOnRepeat);
    }
    EXPECT_EQ(preset[0].keyCode, 30);
    EXPECT_EQ(preset[0].keyModifiers, 0x120000u);
    EXPECT_EQ(preset[0].keyLabel, "⇧⌘]");
    EXPECT_EQ(preset[1].keyCode, 33);
    EXPECT_EQ(preset[1].keyLabel, "⇧⌘[");
    EXPECT_EQ(preset[1].note, "后退");
    EXPECT_EQ(preset[2].note, "");
    EXPECT_EQ(preset[12].note, "窗口全屏/退出全屏");
    EXPECT_EQ(preset[2].keyLabel, "");
    // Each call creates new ids, so two copies of the preset are not equal as mappings.
    EXPECT_NE(preset[0].id, ReferencePreset::mappings()[0].id);
}

TEST(ReferencePreset, MigrateReplacesTheUntouchedOlderSet) {
    Mapping appMapping("com.example.editor", {3, Motion::left}, Action::closeTab);
    Mapping secondApp("com.example.viewer", {4, Motion::tap}, Action::emoji);
    auto older = olderDefaults();
    std::reverse(older.begin(), older.end()); // order does not matter
    // An application mapping in the middle of the globals must not hide that the six are all there
    // and unchanged.
    older.insert(older.begin() + 2, appMapping);
    older.push_back(secondApp);

    EXPECT_EQ(rows(ReferencePreset::migrate({})), presetRows);
    EXPECT_EQ(rows(ReferencePreset::migrate(std::vector{appMapping})),
              concat(presetRows, {"3 left closeTab +"}));
    const auto migrated = ReferencePreset::migrate(older);
    EXPECT_EQ(rows(migrated), concat(presetRows, {"3 left closeTab +", "4 tap emoji +"}));
    // Index 19 is the first place after the 19 preset rows. Equality includes the id, so this
    // shows the mapping itself was carried over, not rebuilt.
    EXPECT_EQ(migrated[19], appMapping);
    EXPECT_EQ(migrated[20], secondApp);
}

TEST(ReferencePreset, MigrateMergesIntoAChangedSet) {
    auto older = olderDefaults();
    // One switched-off mapping is enough to make the set count as changed.
    older[0].enabled = false;
    const auto merged = ReferencePreset::migrate(older);
    // Of the 19 preset rows four are left out because the same gesture and action are already
    // there: middleClick, closeTab, newTab and missionControl on four fingers. The disabled
    // middleClick counts as there too. The other 15 follow the old six; the two shortcut rows
    // arrive disabled, since forward and back already use those gestures.
    EXPECT_EQ(rows(merged), concat(rows(older), {
                                                    "3 right shortcut -",
                                                    "3 left shortcut -",
                                                    "3 rightTap brightnessUp +",
                                                    "3 leftTap brightnessDown +",
                                                    "3 up missionControl +",
                                                    "3 down appWindows +",
                                                    "4 left nextDesktop -",
                                                    "4 right previousDesktop -",
                                                    "3 doubleTap emoji -",
                                                    "4 click fullscreen -",
                                                    "4 right minimize -",
                                                    "4 left restore -",
                                                    "4 down quitApp -",
                                                    "5 tap showDesktopFiles -",
                                                    "5 doubleTap hideDesktopFiles -",
                                                }));
    EXPECT_TRUE(std::equal(older.begin(), older.end(), merged.begin()));
    EXPECT_EQ(merged[6].note, "前进");

    // Held modifiers make a mapping no competitor; seven older mappings are no longer the older set.
    auto withModifiers = olderDefaults();
    withModifiers[2].modifiers = 0x100000;
    // Index 6 is the first row added after the six kept ones. The swipe to the right now needs a
    // held modifier, so the shortcut stays enabled.
    EXPECT_EQ(rows(ReferencePreset::migrate(withModifiers))[6], "3 right shortcut +");
    auto seven = olderDefaults();
    seven.push_back(global(5, Motion::up, Action::mute));
    EXPECT_EQ(ReferencePreset::migrate(seven).size(), 7u + 15u);

    // A second run must return its input unchanged, ids included; otherwise each further run would
    // add rows or replace mappings.
    for (const auto &start : {std::vector<Mapping>{}, olderDefaults(), older}) {
        const auto once = ReferencePreset::migrate(start);
        EXPECT_EQ(ReferencePreset::migrate(once), once);
    }
}
