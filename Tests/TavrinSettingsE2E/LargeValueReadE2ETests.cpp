#include "SettingsWindow.h"

#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;

class LargeValueReadE2E : public SettingsWindow {};

// A screen reader reads a rule's note of 400 000 wide characters (1.2 MB): the read is refused
// with −25204 and the program goes on. Sent whole, the answer was over the desktop's frame limit,
// the desktop closed the program's connection and the program ended; a look-up of any control of
// the editor, which reads the note on its way, ended it too.
TEST_F(LargeValueReadE2E, AScreenReaderReadingAHugeNoteGetsAnErrorAndTheProgramGoesOn) {
    std::string note;
    for (int i = 0; i < 400'000; ++i)
        note += "长";
    const std::string ruleId = writeRuleWithNote(note);
    startProgram();
    const std::string row = "keyboard.rule." + ruleId;
    ASSERT_TRUE(controls().waitFor(row + ".edit", programTimeout));
    ASSERT_EQ(controls().press(row + ".edit"), 0);
    ASSERT_TRUE(controls().waitFor("keyboardRule.note", programTimeout));
    ASSERT_EQ(controls().setAttribute("keyboardRule.note", "AXFocused", true), 0);
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            const auto focused = controls().focused();
            return focused && focused->value("identifier", "") == "keyboardRule.note";
        },
        programTimeout));

    const auto field = controls().find("keyboardRule.note");
    ASSERT_TRUE(field);
    EXPECT_FALSE(field->contains("value")) << "the tree leaves out what one answer cannot hold";
    EXPECT_EQ(controls().readError(*field, "AXValue"), -25204);
    EXPECT_EQ(::kill(program, 0), 0) << "the program goes on";
    EXPECT_EQ(controls().readError(*field, "AXRole"), 0) << "and answers the next read";
    EXPECT_EQ(controls().attribute(*field, "AXRole"), "AXTextArea");
    EXPECT_EQ(controls().value("keyboardRule.title"), "编辑快捷键") << "a search in the sheet";
    EXPECT_TRUE(controls().find("keyboardRule.source"));
    const Json notes = controls().findAll(
        [](const Json &node) { return node.value("identifier", "") == "keyboardRule.note"; });
    EXPECT_EQ(notes.size(), 1u) << "the whole tree reads";
    EXPECT_EQ(::kill(program, 0), 0);
}

} // namespace
