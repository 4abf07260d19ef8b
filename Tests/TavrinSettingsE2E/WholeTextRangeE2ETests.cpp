// A range over the whole text of a long one-line field, written through Accessibility after another
// range, selects all of it, as a screen reader's select-all does: a letter typed then replaces the
// whole text, in the rule name, the gesture name and the search field of the real program.
#include "RuleEditorSession.h"

#include "Support/LongTexts.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <string>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace WholeTextRangeE2ETests {

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;

class WholeTextRangeE2E : public RuleEditorSession {
protected:
    // In the field shown as `field`: a text of `characters` written whole, {100, 600} selected,
    // then the whole text; "Q" typed leaves "Q".
    void selectWholeAfterARange(const char *field, int characters) {
        SCOPED_TRACE(std::string(field) + " of " + std::to_string(characters) + " characters");
        const std::string text = TestSupport::distinctCharacters(characters);
        ASSERT_EQ(controls().setAttribute(field, "AXFocused", true), 0);
        ASSERT_EQ(controls().setValue(field, text), 0);
        ASSERT_TRUE(waitFor([&] { return controls().value(field) == text; }, programTimeout));
        const Json node = *controls().find(field);
        for (const auto &[location, length] : {std::pair(100, 600), std::pair(0, characters)}) {
            const Json range = {{"location", location}, {"length", length}};
            ASSERT_EQ(controls().setOnNode(node, "AXSelectedTextRange", range), 0);
            EXPECT_EQ(controls().attribute(node, "AXSelectedTextRange"), range);
        }
        control({"type", "Q"});
        EXPECT_TRUE(waitFor([&] { return controls().value(field) == "Q"; }, programTimeout))
            << controls().value(field).size() << " bytes left";
    }
};

TEST_F(WholeTextRangeE2E, InTheRuleName) {
    startProgram();
    ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
    ASSERT_EQ(controls().press("keyboard.addRule"), 0);
    ASSERT_TRUE(controls().waitFor(keyboardRuleName.field, programTimeout));
    selectWholeAfterARange(keyboardRuleName.field, 3'000);
}

TEST_F(WholeTextRangeE2E, InTheGestureName) {
    startProgram();
    openEditor(gestureName);
    selectWholeAfterARange(gestureName.field, 1'200);
}

TEST_F(WholeTextRangeE2E, InTheSearchField) {
    startProgram();
    bringTheProgram();
    ASSERT_TRUE(openPage("keyboard", "keyboard.search"));
    ASSERT_TRUE(scrollIntoView("keyboard.search"));
    selectWholeAfterARange("keyboard.search", 40'000);
}

} // namespace

} // namespace WholeTextRangeE2ETests
