#include "RuleEditorSession.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/LongTexts.h"
#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace LongNameE2ETests {

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;
using Clock = std::chrono::steady_clock;
using Document = Quenlar::ConfigurationDocument;

std::string stacked(int marks) {
    std::string made = "a";
    made.reserve(1 + 2 * std::size_t(marks));
    for (int i = 0; i < marks; ++i)
        made += "\u0301";
    return made;
}

long long milliseconds(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Each editor's second item keeps its everyday text, the floor of that editor.
constexpr EditorField everydayGesture{"mouse",
                                      "mouse.section.gestures",
                                      "mouseGesture.rule.edit",
                                      "mouseGesture.editor.name",
                                      "mouseGesture.editor.save",
                                      1};
constexpr EditorField everydayMapping{"trackpad", "trackpad.page.mappings", "trackpad.mapping.1.edit",
                                      "mappingEditor.note", "mappingEditor.save"};

class LongNameE2E : public RuleEditorSession {
protected:
    // A document whose first keyboard rule remaps ⌃⌥H to ← under an everyday name, whose second rule,
    // first mouse gesture and first trackpad mapping carry the texts given, then the program on it.
    void startWith(const std::string &ruleName, const std::string &gestureText,
                   const std::string &mappingText) {
        auto document = Document();
        const LunketCore::MappingRule remap(Base::Uuid::random(), "左移", std::nullopt,
                                            LunketCore::Shortcut(KeyCode::H, 0x40000 | 0x80000, "H"),
                                            LunketCore::Shortcut(KeyCode::LeftArrow, 0, "←"), true,
                                            std::nullopt);
        const LunketCore::MappingRule named(Base::Uuid::random(), ruleName, std::nullopt,
                                            LunketCore::Shortcut(KeyCode::J, 0x40000 | 0x80000, "J"),
                                            LunketCore::Shortcut(KeyCode::RightArrow, 0, "→"), true,
                                            std::nullopt);
        document.keyboard.rules.insert(document.keyboard.rules.begin(), {remap, named});
        remapId = remap.id.string();
        namedId = named.id.string();
        // Each editor's second item keeps its everyday text, the floor of that editor.
        ASSERT_GE(document.mouseGestures.rules.size(), 2u);
        document.mouseGestures.rules.front().name = gestureText;
        ASSERT_GE(document.trackpad.mappings.size(), 2u);
        document.trackpad.mappings.front().note = mappingText;
        std::filesystem::create_directories(dataFolder());
        Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
        startProgram();
        ASSERT_TRUE(waitFor([&] { return enabledTapPointsOf(program).count(hidTap) >= 1; }, programTimeout));
        control({"log", "deliveries", "on"});
    }

    // Opens the editor of the rule `rule` (or of the editor's own item) while ⌃⌥H is typed at
    // the Finder: answers the longest the main thread took to answer a read meanwhile, or at rest
    // just before. Expects the key to have reached the Finder remapped.
    Clock::duration open(const EditorField &editor, const std::string &rule = {}) {
        showRow(editor, rule);
        int reads = 0;
        const auto rest = longestRead([&] { return ++reads >= 5; });
        std::atomic<bool> opened = false;
        Clock::duration opening{};
        std::thread watch([&] { opening = longestRead([&] { return opened.load(); }); });
        const int pressed = pressEdit(editor, rule);
        control({"activate", "com.apple.finder"});
        const std::size_t before = finderKeys().size();
        pressWith({KeyCode::Control, KeyCode::Option}, KeyCode::H);
        const bool shown = controls().waitFor(editor.field, programTimeout);
        opened = true;
        watch.join();
        EXPECT_EQ(pressed, 0);
        EXPECT_TRUE(shown);
        Json keys;
        EXPECT_TRUE(waitFor([&] { return (keys = finderKeys()).size() > before; }, programTimeout));
        keys.erase(keys.begin(), keys.begin() + Json::difference_type(std::min(before, keys.size())));
        EXPECT_EQ(keys, Json::array({KeyCode::LeftArrow})) << "the rule remapped ⌃⌥H";
        return std::max(opening, rest);
    }

    bool tapWasDisabled() {
        return control({"log", "tail", "-n", "1000"}).dump().find("disabled (timeout)") != std::string::npos;
    }

    // Each one-line field opened on its text, against the same editor opened on an everyday text
    // as the floor: the main thread answers within a small multiple of that, the keyboard tap is
    // never switched off, a remapped key typed meanwhile arrives remapped, and the untouched text
    // saves as it was.
    void openEachAgainstTheFloor(const std::string &ruleName, const std::string &gestureText,
                                 const std::string &mappingText) {
        startWith(ruleName, gestureText, mappingText);
        struct Case {
            EditorField editor, everyday;
            std::string rule, everydayRule;
            const std::string &text;
            std::function<std::string(const Document &)> stored;
        };
        const Case cases[] = {
            {keyboardRuleName, keyboardRuleName, namedId, remapId, ruleName,
             [](const Document &d) { return d.keyboard.rules.at(1).name; }},
            {gestureName, everydayGesture, "", "", gestureText,
             [](const Document &d) { return d.mouseGestures.rules.front().name; }},
            {mappingNote, everydayMapping, "", "", mappingText,
             [](const Document &d) { return d.trackpad.mappings.front().note.value_or("<none>"); }},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.editor.field) + " " + std::to_string(c.text.size()));
            // The slowest of three everyday openings, so a busy machine's pauses count in the floor too.
            Clock::duration floor{};
            for (int i = 0; i < 3; ++i) {
                floor = std::max(floor, open(c.everyday, c.everydayRule));
                saveAndClose(c.everyday);
            }
            const auto opening = open(c.editor, c.rule);
            RecordProperty(std::string(c.editor.field) + ".ms", int(milliseconds(opening)));
            RecordProperty(std::string(c.editor.field) + ".floor.ms", int(milliseconds(floor)));
            EXPECT_LT(opening, 5 * floor) << milliseconds(opening) << " ms against " << milliseconds(floor)
                                          << " ms for an everyday text";
            EXPECT_FALSE(tapWasDisabled());
            EXPECT_EQ(::kill(program, 0), 0) << "the program is alive";
            saveAndClose(c.editor);
            // The text saved is the one the file held: a later change written tells this save was too.
            ASSERT_NO_FATAL_FAILURE(catchUpWithTheFolder());
            EXPECT_EQ(c.stored(saved()), c.text);
        }
    }

    std::string remapId, namedId;
};

// A character under a hundred thousand combining marks, and under a million, in each one-line
// field (a document holds two millions at most, within its 5 MB).
TEST_F(LongNameE2E, AHundredThousandMarksOpenInEveryOneLineFieldAtTheSpeedOfAnEverydayName) {
    openEachAgainstTheFloor(stacked(100'000), stacked(100'000), stacked(100'000));
}

TEST_F(LongNameE2E, AMillionMarksOpenInTheNameFieldsAtTheSpeedOfAnEverydayName) {
    openEachAgainstTheFloor(stacked(1'000'000), stacked(1'000'000), "短备注");
}

TEST_F(LongNameE2E, AMillionMarksOpenInTheMappingNoteAtTheSpeedOfAnEverydayName) {
    openEachAgainstTheFloor("短名", "短名", stacked(1'000'000));
}

// A name past the 32 767 units a line edit keeps: one Backspace at its end takes its last character
// (each character of it is another), and the saved document holds the rest.
TEST_F(LongNameE2E, OneBackspaceInAFortyThousandCharacterNameTakesOneCharacter) {
    const std::string name = TestSupport::distinctCharacters(40'000);
    startWith(name, "手势", "备注");
    open(keyboardRuleName, namedId);
    bringTheProgram();
    const auto centre = controls().centre("keyboardRule.name");
    ASSERT_TRUE(centre.has_value());
    clickAtScreen(QPointF(centre->x, centre->y));
    ASSERT_TRUE(waitFor(
        [&] {
            const auto focused = controls().focusedControl();
            return focused && focused->value("title", "") == "规则名称";
        },
        programTimeout));
    // ⌘→ to the end of the line, as on the platform, then Backspace.
    pressWith({KeyCode::Command}, KeyCode::RightArrow);
    pressWith({}, KeyCode::Delete);
    saveAndClose(keyboardRuleName);
    // Every character of it takes three bytes.
    const std::string expected = name.substr(0, name.size() - 3);
    // The change is in force at once and written by the folder's own line after.
    EXPECT_TRUE(
        waitFor([&] { return saved().keyboard.rules.at(1).name.size() != name.size(); }, programTimeout));
    const std::string kept = saved().keyboard.rules.at(1).name;
    EXPECT_EQ(kept.size(), expected.size()) << "bytes kept";
    EXPECT_TRUE(kept == expected);
}

} // namespace

} // namespace LongNameE2ETests
