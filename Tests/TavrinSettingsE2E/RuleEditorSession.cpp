/*
 * Walks a rule editor through its life as an EditorField describes it: show the row, press its
 * edit button, click into the field, save and wait for the closing. openEditor covers the first
 * two steps, and focusField and saveAndClose expect the editor to be open already.
 */
#include "RuleEditorSession.h"

#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"

#include <gtest/gtest.h>

using TestSupport::programTimeout;
using TestSupport::waitFor;

void RuleEditorSession::bringTheProgram() {
    control({"activate", std::to_string(program)});
    ASSERT_TRUE(waitFor([&] { return control({"front"}).value("pid", 0) == program; }, programTimeout));
}

std::string RuleEditorSession::editButton(const EditorField &editor, const std::string &rule) {
    return editor.edit ? editor.edit : "keyboard.rule." + rule + ".edit";
}

void RuleEditorSession::showRow(const EditorField &editor, const std::string &rule) {
    bringTheProgram();
    // Without a section, the edit button itself is the control that openPage is given to look for.
    EXPECT_TRUE(openPage(editor.module, editor.section ? editor.section : editButton(editor, rule)));
    if (editor.section) {
        EXPECT_EQ(controls().press(editor.section), 0);
    }
}

int RuleEditorSession::pressEdit(const EditorField &editor, const std::string &rule) {
    const std::string edit = editButton(editor, rule);
    if (editor.nth == 0)
        return controls().press(edit);
    const auto found =
        controls().findAll([&](const Json &node) { return node.value("identifier", "") == edit; });
    // nth counts from zero: with three matches, 2 presses the last and 3 gives -1, which
    // openEditor's check for 0 reports as a failure.
    return found.size() > editor.nth ? controls().pressNode(found[editor.nth]) : -1;
}

void RuleEditorSession::openEditor(const EditorField &editor, const std::string &rule) {
    showRow(editor, rule);
    ASSERT_EQ(pressEdit(editor, rule), 0);
    ASSERT_TRUE(controls().waitFor(editor.field, programTimeout));
}

void RuleEditorSession::saveAndClose(const EditorField &editor) {
    bringTheProgram();
    ASSERT_EQ(controls().press(editor.save), 0);
    // The field's absence stands for the closed editor, so a save that leaves the editor open
    // fails here.
    EXPECT_TRUE(waitFor([&] { return !controls().find(editor.field).has_value(); }, programTimeout));
}

void RuleEditorSession::focusField(const EditorField &editor) {
    bringTheProgram();
    const auto centre = controls().centre(editor.field);
    ASSERT_TRUE(centre.has_value());
    clickAtScreen(QPointF(centre->x, centre->y));
    // Keys typed before the focus arrives would go to another control.
    ASSERT_TRUE(waitFor(
        [&] {
            const auto focused = controls().focusedControl();
            return focused && controls().attribute(*focused, "AXIdentifier") == editor.field;
        },
        programTimeout));
}
