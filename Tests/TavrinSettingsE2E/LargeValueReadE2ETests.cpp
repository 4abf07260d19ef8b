#include "SettingsWindow.h"

#include "Support/ToolRun.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;

class LargeValueReadE2E : public SettingsWindow {};

// A screen reader reads a rule's note of 4 000 000 characters (wide ones at both ends) whole,
// through the control tool as another process of the session: the text travels in parts. It was
// refused with −25204, the most one answer holds being about a megabyte; sent whole before that,
// it ended the program. The tree, one answer, still leaves the note out and reads whole.
TEST_F(LargeValueReadE2E, AScreenReaderReadsAFourMillionCharacterNoteWhole) {
    const std::string note = "开头" + std::string(3'999'996, 'n') + "末尾";
    const std::string ruleId = writeRuleWithNote(note);
    startProgram();
    const std::string row = "keyboard.rule." + ruleId;
    ASSERT_TRUE(controls().waitFor(row + ".edit", programTimeout));
    ASSERT_EQ(controls().press(row + ".edit"), 0);
    ASSERT_TRUE(controls().waitFor("keyboardRule.note", programTimeout));

    const auto read = TestSupport::runTool(
        SIMDESK_TOOL, {"ax", "get", std::to_string(program), "--id", "keyboardRule.note", "AXValue"},
        {{"SIMDESK_SOCKET", server().socketPath()}});
    ASSERT_EQ(read.status, 0) << read.err;
    const Json answer = Json::parse(read.out);
    ASSERT_TRUE(answer["value"].is_string()) << read.out.substr(0, 200);
    EXPECT_EQ(answer["value"].get<std::string>().size(), note.size());
    EXPECT_TRUE(answer["value"] == note) << "every part in its place";

    EXPECT_EQ(::kill(program, 0), 0) << "the program goes on";
    const auto field = controls().find("keyboardRule.note");
    ASSERT_TRUE(field);
    EXPECT_FALSE(field->contains("value")) << "the tree leaves out what one answer cannot hold";
    EXPECT_EQ(controls().attribute(*field, "AXRole"), "AXTextArea") << "and answers the next read";
    EXPECT_EQ(controls().value("keyboardRule.title"), "编辑快捷键") << "a search in the sheet";
}

} // namespace
