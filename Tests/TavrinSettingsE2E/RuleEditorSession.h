#pragma once

#include "SettingsWindow.h"

#include <cstddef>
#include <string>

// A field of one of the rule editors, and how a person reaches it: the page, the section (if the
// page has several), the row's edit button (a keyboard rule's by the rule's identifier) and the
// `nth` of that identifier, and the editor's save button.
struct EditorField {
    const char *module, *section, *edit, *field, *save;
    std::size_t nth = 0;
};
inline constexpr EditorField keyboardRuleName{"keyboard", nullptr, nullptr, "keyboardRule.name",
                                              "keyboard-rule-save"};
inline constexpr EditorField keyboardRuleNote{"keyboard", nullptr, nullptr, "keyboardRule.note",
                                              "keyboard-rule-save"};
inline constexpr EditorField gestureName{"mouse", "mouse.section.gestures", "mouseGesture.rule.edit",
                                         "mouseGesture.editor.name", "mouseGesture.editor.save"};
inline constexpr EditorField mappingNote{"trackpad", "trackpad.page.mappings", "trackpad.mapping.0.edit",
                                         "mappingEditor.note", "mappingEditor.save"};

// The settings window with its rule editors opened and saved as a person does.
class RuleEditorSession : public SettingsWindow {
protected:
    void bringTheProgram();
    // The page of `editor` shown and its section chosen, ready for the edit button (of the keyboard
    // rule `rule`, where the editor is a keyboard rule's).
    void showRow(const EditorField &editor, const std::string &rule = {});
    // The row's edit button pressed through Accessibility: 0 on success.
    int pressEdit(const EditorField &editor, const std::string &rule = {});
    // The editor opened from its row, waited for until its field shows.
    void openEditor(const EditorField &editor, const std::string &rule = {});
    // The editor's field clicked into, as a person starts typing in it, waited for until it has the
    // focus.
    void focusField(const EditorField &editor);
    // 保存 pressed, waited for until the editor has closed.
    void saveAndClose(const EditorField &editor);

private:
    static std::string editButton(const EditorField &editor, const std::string &rule);
};
