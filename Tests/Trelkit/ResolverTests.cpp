/*
 * Tests how Resolver picks one mapping for a gesture from the stored list, given the front
 * application and the modifiers held. The table runs through resolved, which reduces the answer to
 * the action's name or "none", so a case reads as a list plus the action it leads to. Gesture and
 * modifiers have to match first; among what is left, mappings of the application come before
 * global ones, and stored order decides the rest.
 */
#include "Trelkit/Resolver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Trelkit;
using Domvel::Action;

namespace {

constexpr std::uint64_t command = 0x100000, shift = 0x20000;
const Gesture threeLeft{3, Motion::left};

// The defaults describe the plain case, enabled, with no modifiers and a three-finger swipe to the
// left, so a case spells out only what it is about.
Mapping mapping(std::string bundleID, Action action, bool enabled = true, std::uint64_t modifiers = 0,
                Gesture gesture = threeLeft) {
    Mapping m(std::move(bundleID), gesture, action);
    m.enabled = enabled;
    m.modifiers = modifiers;
    return m;
}

std::string resolved(const std::vector<Mapping> &mappings, std::string_view bundleID, std::uint64_t modifiers,
                     Gesture gesture = threeLeft) {
    const auto m = Resolver::resolve(mappings, bundleID, gesture, modifiers);
    return m ? std::string(m->action.rawValue()) : "none";
}

} // namespace

TEST(Resolver, ChoosesForTheFrontApplicationAndHeldModifiers) {
    const std::string app = "com.example.editor";
    // An application mapping shuts out the globals even when disabled, which lets a user switch a
    // gesture off in one application; it does so only for its own modifiers. Modifiers must be
    // equal, not merely included: holding 0x120000 does not find a mapping for 0x100000. An empty
    // identifier does not match a mapping stored with an empty one.
    const struct {
        const char *what;
        std::vector<Mapping> mappings;
        std::string bundleID;
        std::uint64_t modifiers;
        std::string expected;
    } cases[] = {
        {"a global mapping", {mapping("*", Action::back)}, app, 0, "back"},
        {"an application mapping before a global one, whatever the order",
         {mapping("*", Action::back), mapping(app, Action::closeTab)},
         app,
         0,
         "closeTab"},
        {"a disabled application mapping hides the global one",
         {mapping("*", Action::back), mapping(app, Action::closeTab, false)},
         app,
         0,
         "none"},
        {"the first enabled application mapping",
         {mapping(app, Action::closeTab, false), mapping(app, Action::newTab), mapping(app, Action::emoji)},
         app,
         0,
         "newTab"},
        {"another application's mapping does not count",
         {mapping("com.example.other", Action::closeTab), mapping("*", Action::back)},
         app,
         0,
         "back"},
        {"the first of two enabled globals in stored order",
         {mapping("*", Action::back, false), mapping("*", Action::forward), mapping("*", Action::back)},
         app,
         0,
         "forward"},
        {"every global disabled", {mapping("*", Action::back, false)}, app, 0, "none"},
        {"Command held finds the Command mapping",
         {mapping("*", Action::back), mapping("*", Action::emoji, true, command)},
         app,
         command,
         "emoji"},
        {"Command+Shift held does not",
         {mapping("*", Action::emoji, true, command)},
         app,
         command | shift,
         "none"},
        {"a mapping without modifiers does not match while one is held",
         {mapping("*", Action::back)},
         app,
         shift,
         "none"},
        {"a disabled application mapping for other modifiers hides nothing",
         {mapping(app, Action::closeTab, false, command), mapping("*", Action::back)},
         app,
         0,
         "back"},
        {"an application without an identifier reaches global mappings only",
         {mapping("", Action::closeTab), mapping("*", Action::back)},
         "",
         0,
         "back"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolved(c.mappings, c.bundleID, c.modifiers), c.expected) << c.what;

    // The first differs from the requested gesture in finger count alone, the second in motion
    // alone; neither may match.
    const std::vector<Mapping> others{mapping("*", Action::back, true, 0, {4, Motion::left}),
                                      mapping("*", Action::forward, true, 0, {3, Motion::right})};
    EXPECT_EQ(resolved(others, app, 0), "none");
    EXPECT_EQ(resolved({}, app, 0), "none");
}
