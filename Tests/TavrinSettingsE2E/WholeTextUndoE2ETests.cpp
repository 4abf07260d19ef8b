#include "RuleEditorSession.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/LongTexts.h"
#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace WholeTextUndoE2ETests {

namespace {

using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;
using Document = Quenlar::ConfigurationDocument;

// Texts of every length a one-line field meets: within the piece it shows, past it, and past what
// the toolkit's line edit holds; each of distinct characters, so a test sees which survive.
const std::vector<std::string> &texts() {
    static const std::vector<std::string> made = {TestSupport::distinctCharacters(500),
                                                  TestSupport::distinctCharacters(1'500),
                                                  TestSupport::distinctCharacters(40'000)};
    return made;
}

class WholeTextUndoE2E : public RuleEditorSession {
protected:
    // The texts given to the first three items of one editor, the document written and the program
    // started on it.
    void startWith(const std::function<void(Document &)> &give) {
        auto document = Document();
        give(document);
        std::filesystem::create_directories(dataFolder());
        Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
        startProgram();
    }

    // The field's whole text, as Accessibility reads it, waited for until it is `wanted`.
    bool shows(const EditorField &editor, const std::string &wanted) {
        return waitFor([&] { return controls().value(editor.field) == wanted; }, programTimeout);
    }

    // In each item's field: ⌘A, a letter and ⌘Z give the text back whole, and 保存 stores it whole;
    // then ⌘A, the letter, ⌘Z and ⇧⌘Z give the letter, and 保存 stores the letter.
    // `item`: the editor of the i-th item and its keyboard rule's identifier (empty for the others).
    void
    undoAndRedoActOnTheWholeText(const std::function<std::pair<EditorField, std::string>(std::size_t)> &item,
                                 const std::function<std::string(const Document &, std::size_t)> &stored) {
        for (std::size_t i = 0; i < texts().size(); ++i) {
            const std::string &text = texts()[i];
            const auto [editor, rule] = item(i);
            SCOPED_TRACE(std::string(editor.field) + " of " + std::to_string(text.size() / 3) +
                         " characters");
            for (const bool redo : {false, true}) {
                openEditor(editor, rule);
                focusField(editor);
                pressWith({KeyCode::Command}, KeyCode::A);
                pressWith({}, KeyCode::X);
                ASSERT_TRUE(shows(editor, "x"));
                pressWith({KeyCode::Command}, KeyCode::Z);
                ASSERT_TRUE(shows(editor, text)) << "the undo gives the whole text back";
                if (redo) {
                    pressWith({KeyCode::Command, KeyCode::Shift}, KeyCode::Z);
                    ASSERT_TRUE(shows(editor, "x"));
                }
                saveAndClose(editor);
                // The text given back is the one saved before: only a later change written tells
                // that this save was written too.
                if (!redo) {
                    ASSERT_NO_FATAL_FAILURE(catchUpWithTheFolder());
                }
                EXPECT_TRUE(
                    savedHolds([&](const Document &d) { return stored(d, i) == (redo ? "x" : text); }));
                const std::string kept = stored(saved(), i);
                EXPECT_EQ(kept.size(), redo ? 1u : text.size()) << "bytes stored";
                EXPECT_TRUE(kept == (redo ? "x" : text));
            }
        }
    }
};

TEST_F(WholeTextUndoE2E, InTheKeyboardRuleName) {
    std::vector<std::string> ids;
    startWith([&](Document &document) {
        document.keyboard.rules.clear();
        for (std::size_t i = 0; i < texts().size(); ++i) {
            const std::uint16_t key[] = {KeyCode::J, KeyCode::K, KeyCode::L};
            const LunketCore::MappingRule rule(
                Base::Uuid::random(), texts()[i], std::nullopt,
                LunketCore::Shortcut(key[i], 0x40000 | 0x80000, std::string(1, "JKL"[i])),
                LunketCore::Shortcut(KeyCode::RightArrow, 0, "→"), true, std::nullopt);
            document.keyboard.rules.push_back(rule);
            ids.push_back(rule.id.string());
        }
    });
    undoAndRedoActOnTheWholeText(
        [&](std::size_t i) {
            return std::pair{keyboardRuleName, ids[i]};
        },
        [](const Document &d, std::size_t i) { return d.keyboard.rules.at(i).name; });
}

TEST_F(WholeTextUndoE2E, InTheGestureName) {
    startWith([](Document &document) {
        ASSERT_GE(document.mouseGestures.rules.size(), texts().size());
        for (std::size_t i = 0; i < texts().size(); ++i)
            document.mouseGestures.rules[i].name = texts()[i];
    });
    // The gestures' edit buttons share one identifier: the i-th is the i-th item's.
    undoAndRedoActOnTheWholeText(
        [](std::size_t i) {
            EditorField editor = gestureName;
            editor.nth = i;
            return std::pair{editor, std::string()};
        },
        [](const Document &d, std::size_t i) { return d.mouseGestures.rules.at(i).name; });
}

TEST_F(WholeTextUndoE2E, InTheMappingNote) {
    startWith([](Document &document) {
        ASSERT_GE(document.trackpad.mappings.size(), texts().size());
        for (std::size_t i = 0; i < texts().size(); ++i)
            document.trackpad.mappings[i].note = texts()[i];
    });
    undoAndRedoActOnTheWholeText(
        [](std::size_t i) {
            static constexpr const char *edits[] = {"trackpad.mapping.0.edit", "trackpad.mapping.1.edit",
                                                    "trackpad.mapping.2.edit"};
            EditorField editor = mappingNote;
            editor.edit = edits[i];
            return std::pair{editor, std::string()};
        },
        [](const Document &d, std::size_t i) { return d.trackpad.mappings.at(i).note.value_or("<none>"); });
}

// ⌘A ⌘V with nothing on the pasteboard (another process emptied it) leaves every field as it was,
// the selection too: the arrow after it ends that selection, and the letter typed then is added.
TEST_F(WholeTextUndoE2E, APasteOfNothingChangesNoField) {
    std::string id;
    startWith([&](Document &document) {
        const LunketCore::MappingRule rule(Base::Uuid::random(), "我的规则", std::nullopt,
                                           LunketCore::Shortcut(KeyCode::J, 0x40000 | 0x80000, "J"),
                                           LunketCore::Shortcut(KeyCode::RightArrow, 0, "→"), true,
                                           "我的备注");
        document.keyboard.rules = {rule};
        id = rule.id.string();
    });
    control({"pasteboard", "write", "别的"});
    control({"pasteboard", "clear"});
    const auto pasteNothingThenType = [&](const EditorField &field) {
        focusField(field);
        pressWith({KeyCode::Command}, KeyCode::A);
        pressWith({KeyCode::Command}, KeyCode::V);
        pressWith({}, KeyCode::RightArrow);
        pressWith({}, KeyCode::X);
    };

    constexpr EditorField search{"keyboard", nullptr, nullptr, "keyboard.search", nullptr};
    bringTheProgram();
    ASSERT_TRUE(openPage("keyboard", search.field));
    ASSERT_TRUE(scrollIntoView(search.field));
    focusField(search);
    pressWith({}, KeyCode::J);
    ASSERT_TRUE(shows(search, "j"));
    pasteNothingThenType(search);
    EXPECT_TRUE(shows(search, "jx")) << controls().value(search.field);
    pressWith({KeyCode::Command}, KeyCode::A);
    pressWith({}, KeyCode::Delete);
    ASSERT_TRUE(shows(search, "")) << "every rule shows again";

    openEditor(keyboardRuleName, id);
    for (const EditorField &field : {keyboardRuleName, keyboardRuleNote})
        pasteNothingThenType(field);
    ASSERT_TRUE(shows(keyboardRuleNote, "我的备注x")) << controls().value(keyboardRuleNote.field);
    saveAndClose(keyboardRuleName);
    EXPECT_TRUE(savedHolds([](const Document &d) { return d.keyboard.rules.at(0).note == "我的备注x"; }));
    EXPECT_EQ(saved().keyboard.rules.at(0).name, "我的规则x");
    EXPECT_EQ(saved().keyboard.rules.at(0).note, "我的备注x");
}

} // namespace

} // namespace WholeTextUndoE2ETests
