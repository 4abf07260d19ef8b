/*
 * Checks the bracketed text form of recorded switcher input, for plain booleans as well as for
 * actions.
 */
#include "Tavrin/Verification/Input/ApplicationSwitcherInputVerification.h"

#include <gtest/gtest.h>

using Tavrin::ApplicationSwitcherInputVerification;
using Action = ApplicationSwitcherInputVerification::Action;

// A tab shows its direction only when it goes backwards, a letter always shows its character, and
// an empty list still prints its brackets.
TEST(SwitcherInputListing, ShowsEveryActionWithItsPayloadSoAFailureLineTellsWhatArrived) {
    EXPECT_EQ(ApplicationSwitcherInputVerification::listing(std::vector<bool>{true, false}), "[true, false]");
    EXPECT_EQ(ApplicationSwitcherInputVerification::listing(std::vector<bool>{}), "[]");
    EXPECT_EQ(ApplicationSwitcherInputVerification::listing({Action::tab(false), Action::tab(true),
                                                             Action::letter("F"), Action::cancel(),
                                                             Action::release()}),
              "[tab, tab(backwards), letter(F), cancel, release]");
}
