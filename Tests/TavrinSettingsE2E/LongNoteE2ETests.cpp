#include "RuleEditorSession.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace fs = std::filesystem;
namespace KeyCode = SystemValues::KeyCode;
using Clock = std::chrono::steady_clock;

class LongNoteE2E : public RuleEditorSession {
protected:
    std::vector<std::string> writeRulesWithNotes(const std::vector<std::string> &notes);
    std::string savedNote(const std::string &id);
    // Whether the note of `id` comes to be saved as `expected`: the folder's own line writes after
    // the change is in force.
    ::testing::AssertionResult noteSavedAs(const std::string &id, const std::string &expected) {
        std::string saved;
        if (waitFor([&] { return (saved = savedNote(id)) == expected; }, programTimeout))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << saved.size() << " bytes saved, starting " << saved.substr(0, 40);
    }
    std::chrono::milliseconds processorTime();
    // A node's text under `key`, empty when it has none (a switch's value is a number).
    static std::string textOf(const Json &node, const char *key) {
        const auto found = node.find(key);
        return found != node.end() && found->is_string() ? found->get<std::string>() : std::string();
    }
};

// A document may hold a rule whose note runs to a million characters: the program keeps it whole,
// opens on the keyboard page with the note's start (its first 5 000 characters) in the rule's row and answers
// Accessibility look-ups at once (it used to lay the whole note out, for half a minute of work at the start
// and look-ups that timed out).
TEST_F(LongNoteE2E, AMillionCharacterNoteLeavesTheStartAndTheTreeQuick) {
    std::string note;
    for (int i = 0; i < 500'000; ++i)
        note += "说明";
    const std::string ruleId = writeRuleWithNote(note);
    startProgram();
    const std::string name = "keyboard.rule." + ruleId + ".name";
    ASSERT_TRUE(controls().waitFor(name, programTimeout));
    for (int lookUp = 0; lookUp < 3; ++lookUp) {
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(controls().value(name), "长备注");
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5)) << "look-up " << lookUp;
    }
    const auto shown = controls().findAll([](const Json &node) {
        return textOf(node, "value").starts_with("说明说明") || textOf(node, "title").starts_with("说明说明");
    });
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(textOf(shown[0], "value").ends_with("…") || textOf(shown[0], "title").ends_with("…"))
        << shown[0].dump().substr(0, 200);
    for (const auto &node : shown)
        for (const char *key : {"title", "value"})
            EXPECT_LT(textOf(node, key).size(), 20'000u) << node.dump().substr(0, 200);
    const auto saved =
        Quenlar::ConfigurationDocument::decode(Base::Files::readAll(dataFolder() / "tavrin.json"));
    ASSERT_FALSE(saved.keyboard.rules.empty());
    EXPECT_EQ(saved.keyboard.rules.back().note, note);
}

// A note with no place to break (or one character under a hundred thousand combining marks),
// opened in each editor: laying it out used to hold the main thread for seconds, so the desktop
// switched the keyboard tap off and every rule with it. The main thread keeps answering as it
// does at rest, a rule still remaps a key typed at the Finder meanwhile, and the untouched editor
// saves the note as it was.
TEST_F(LongNoteE2E, AnEditorOpensANoteWithNoPlaceToBreakWithoutHoldingTheMainThread) {
    const std::string run(300'000, 'a');
    std::string marks = "e";
    for (int i = 0; i < 100'000; ++i)
        marks += "\u0301";
    auto document = Quenlar::ConfigurationDocument();
    const LunketCore::MappingRule remap(Base::Uuid::random(), "左移", std::nullopt,
                                        LunketCore::Shortcut(KeyCode::H, 0x40000 | 0x80000, "H"),
                                        LunketCore::Shortcut(KeyCode::LeftArrow, 0, "←"), true, run);
    LunketCore::MappingRule marked(Base::Uuid::random(), "符号", std::nullopt,
                                   LunketCore::Shortcut(KeyCode::J, 0x40000 | 0x80000, "J"),
                                   LunketCore::Shortcut(KeyCode::RightArrow, 0, "→"), true, marks);
    // An everyday note opened first: the floor of the others.
    const std::string everyday = "用于浏览器：按 ⌃⌥H 回到上一页，与系统的返回手势一致。";
    const LunketCore::MappingRule ordinary(Base::Uuid::random(), "日常", std::nullopt,
                                           LunketCore::Shortcut(KeyCode::K, 0x40000 | 0x80000, "K"),
                                           LunketCore::Shortcut(KeyCode::UpArrow, 0, "↑"), true, everyday);
    document.keyboard.rules.insert(document.keyboard.rules.begin(), {ordinary, remap, marked});
    ASSERT_FALSE(document.mouseGestures.rules.empty());
    document.mouseGestures.rules.front().note = run;
    ASSERT_FALSE(document.trackpad.mappings.empty());
    document.trackpad.mappings.front().note = run;
    fs::create_directories(dataFolder());
    Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
    startProgram();
    ASSERT_TRUE(waitFor([&] { return enabledTapPointsOf(program).count(hidTap) >= 1; }, programTimeout));
    control({"log", "deliveries", "on"});

    struct Case {
        EditorField editor;
        std::string rule;
        const std::string &text;
        std::function<std::optional<std::string>(const Quenlar::ConfigurationDocument &)> saved;
    };
    constexpr EditorField gestureNote{"mouse", "mouse.section.gestures", "mouseGesture.rule.edit",
                                      "mouseGesture.editor.note", "mouseGesture.editor.save"};
    // The everyday note is opened three times and the floor is the slowest of them, so that the
    // pauses a busy machine puts in any opening count in the floor too.
    const Case everydayCase = {keyboardRuleNote, ordinary.id.string(), everyday,
                               [](const auto &d) { return d.keyboard.rules.at(0).note; }};
    const Case cases[] = {
        everydayCase,
        everydayCase,
        everydayCase,
        {keyboardRuleNote, remap.id.string(), run, [](const auto &d) { return d.keyboard.rules.at(1).note; }},
        {keyboardRuleNote, marked.id.string(), marks,
         [](const auto &d) { return d.keyboard.rules.at(2).note; }},
        {gestureNote, "", run, [](const auto &d) { return d.mouseGestures.rules.front().note; }},
        {mappingNote, "", run, [](const auto &d) { return d.trackpad.mappings.front().note; }},
    };
    Clock::duration floor{};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.editor.field) + " " + c.rule + " " + std::to_string(c.text.size()));
        showRow(c.editor, c.rule);

        // The longest of a few reads at rest, then of reads while the editor opens.
        int reads = 0;
        const auto rest = longestRead([&] { return ++reads >= 5; });
        std::atomic<bool> opened = false;
        Clock::duration opening{};
        std::thread watch([&] { opening = longestRead([&] { return opened.load(); }); });
        // Pressed as Accessibility presses it: the answer comes once the editor is built, and the
        // sheet is laid out from then on.
        const int pressed = pressEdit(c.editor, c.rule);
        // A remapped key typed at the Finder while the editor opens.
        control({"activate", "com.apple.finder"});
        const std::size_t keysBefore = finderKeys().size();
        pressWith({KeyCode::Control, KeyCode::Option}, KeyCode::H);
        const bool shown = controls().waitFor(c.editor.field, programTimeout);
        opened = true;
        watch.join();
        ASSERT_EQ(pressed, 0);
        ASSERT_TRUE(shown);
        if (&c.text == &everyday)
            floor = std::max({floor, opening, rest});
        else
            EXPECT_LT(opening, 5 * floor)
                << std::chrono::duration_cast<std::chrono::milliseconds>(opening).count() << " ms against "
                << std::chrono::duration_cast<std::chrono::milliseconds>(floor).count()
                << " ms for an everyday note";
        Json keys;
        EXPECT_TRUE(waitFor([&] { return (keys = finderKeys()).size() > keysBefore; }, programTimeout));
        keys.erase(keys.begin(), keys.begin() + Json::difference_type(keysBefore));
        EXPECT_EQ(keys, Json::array({KeyCode::LeftArrow})) << "the rule remapped ⌃⌥H";
        EXPECT_EQ(::kill(program, 0), 0) << "the program is alive";

        // Saved untouched, the note is the same to the byte.
        saveAndClose(c.editor);
        const auto saved =
            Quenlar::ConfigurationDocument::decode(Base::Files::readAll(dataFolder() / "tavrin.json"));
        EXPECT_EQ(c.saved(saved).value_or("<none>"), c.text);
    }
}

// A keyboard rule for each note, triggered by ⌃⌥⇧ and a key of its own, written before the
// program starts; answers the rules' identifiers in order.
std::vector<std::string> LongNoteE2E::writeRulesWithNotes(const std::vector<std::string> &notes) {
    auto document = Quenlar::ConfigurationDocument();
    std::vector<std::string> ids;
    // The letter keys A S D F H G Z X C V B.
    constexpr std::uint16_t codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
    constexpr const char *labels = "ASDFHGZXCVB";
    EXPECT_LE(notes.size(), std::size(codes));
    for (std::size_t i = 0; i < notes.size() && i < std::size(codes); ++i) {
        const LunketCore::MappingRule rule(
            Base::Uuid::random(), "备注 " + std::to_string(i), std::nullopt,
            LunketCore::Shortcut(codes[i], 0x20000 | 0x40000 | 0x80000, std::string(1, labels[i])),
            LunketCore::Shortcut(KeyCode::LeftArrow, 0, "←"), true, notes[i]);
        document.keyboard.rules.push_back(rule);
        ids.push_back(rule.id.string());
    }
    fs::create_directories(dataFolder());
    Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
    return ids;
}

// The note of the keyboard rule `id` in the saved document.
std::string LongNoteE2E::savedNote(const std::string &id) {
    const auto saved =
        Quenlar::ConfigurationDocument::decode(Base::Files::readAll(dataFolder() / "tavrin.json"));
    for (const auto &rule : saved.keyboard.rules)
        if (rule.id.string() == id)
            return rule.note.value_or("<none>");
    return "<no rule>";
}

// Each line break, set as a rule's note through Accessibility over an empty note or over one
// whose last paragraph runs to 9 200 characters (held in pieces), or typed beside, is saved as it
// was written: the breaks used to come out as LF, and over the long paragraph as no break at all,
// while the write answered success.
TEST_F(LongNoteE2E, EveryLineBreakSetThroughAccessibilityOrTypedBesideIsSavedAsWritten) {
    const std::vector<std::string> breaks = {"\n", "\r\n", "\r", "\u2028", "\u2029"};
    std::string paragraph;
    for (int i = 0; i < 4'600; ++i)
        paragraph += "说明";
    const std::string typedIn = "p\r\nq\rr\u2028s\u2029t\nu";
    std::vector<std::string> notes;
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        notes.push_back("");
        notes.push_back("旧备注\n" + paragraph);
    }
    notes.push_back(typedIn + "\n" + paragraph);
    const auto ids = writeRulesWithNotes(notes);
    startProgram();

    for (std::size_t i = 0; i < 2 * breaks.size(); ++i) {
        const std::string set = "第一行：用途" + breaks[i / 2] + "第二行：条件";
        SCOPED_TRACE("break " + std::to_string(i / 2) +
                     (i % 2 ? " over the long paragraph" : " over nothing"));
        openEditor(keyboardRuleNote, ids[i]);
        EXPECT_EQ(controls().setValue("keyboardRule.note", set), 0);
        EXPECT_EQ(controls().value("keyboardRule.note"), set);
        saveAndClose(keyboardRuleNote);
        EXPECT_TRUE(noteSavedAs(ids[i], set));
    }

    // Typed at the start of a note holding every break: a letter after "p" (before CR LF), one after
    // the break, one before CR, then Return (a line feed) and a letter, as a person types them.
    openEditor(keyboardRuleNote, ids.back());
    ASSERT_EQ(controls().setAttribute("keyboardRule.note", "AXFocused", true), 0);
    ASSERT_TRUE(waitFor(
        [&] {
            return controls().focusedControl().value_or(Json::object()).value("role", "") == "AXTextArea";
        },
        programTimeout));
    for (const char *typed : {"1", "2", "3"}) {
        control({"key", "press", std::to_string(KeyCode::RightArrow)});
        control({"type", typed});
    }
    control({"key", "press", std::to_string(KeyCode::Return)});
    control({"type", "4"});
    const std::string expected = "p1\r\n2q3\n4\rr\u2028s\u2029t\nu\n" + paragraph;
    EXPECT_TRUE(controls().waitUntil(
        "keyboardRule.note", [&](const Json &node) { return node["value"] == expected; }, programTimeout));
    saveAndClose(keyboardRuleNote);
    EXPECT_TRUE(noteSavedAs(ids.back(), expected));
}

// The processor time the program has used so far.
std::chrono::milliseconds LongNoteE2E::processorTime() {
    std::ifstream stat("/proc/" + std::to_string(program) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command's name in parentheses: the 12th and 13th are the user and
    // system times, in clock ticks.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::vector<std::string> field{std::istream_iterator<std::string>(fields), {}};
    if (field.size() < 13)
        return {};
    const long ticks = std::stol(field[11]) + std::stol(field[12]);
    return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
}

// Twenty letters typed into a note of 4 900 000 characters (the document may hold 5 000 000
// bytes): each keystroke used to rebuild the whole note several times over, holding the main thread
// for a quarter of a second on a busy machine, so the desktop switched the keyboard tap off (every
// remapping with it) and a save clicked at once went before the last letters, which reached
// whatever had the focus next. Saved at once, all twenty are saved; typed, they cost the program
// about what they cost in a short note (the letters, then Tab to leave the note, timed on the
// program's processor clock until the focus has left); the tap stays on.
TEST_F(LongNoteE2E, TwentyLettersTypedIntoANearlyFiveMillionCharacterNoteCostWhatTheyTouchAndAreAllSaved) {
    std::string longNote;
    while (longNote.size() < 4'900'000)
        longNote += "a note that says what the rule is for ";
    longNote.resize(4'900'000);
    const std::string shortNote = "用于浏览器：回到上一页。";
    const auto ids = writeRulesWithNotes({shortNote, longNote});
    startProgram();
    ASSERT_TRUE(waitFor([&] { return enabledTapPointsOf(program).count(hidTap) >= 1; }, programTimeout));
    const std::string letters = "abcdefghijklmnopqrst";
    const auto focusTheNote = [&] {
        ASSERT_EQ(controls().setAttribute("keyboardRule.note", "AXFocused", true), 0);
        ASSERT_TRUE(waitFor(
            [&] {
                return controls().focusedControl().value_or(Json::object()).value("role", "") == "AXTextArea";
            },
            programTimeout));
    };

    std::chrono::milliseconds typing[2]{};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i ? "the long note" : "the short note");
        const std::string &note = i ? longNote : shortNote;
        openEditor(keyboardRuleNote, ids[i]);
        focusTheNote();
        const auto save = controls().centre("keyboard-rule-save");
        ASSERT_TRUE(save);
        control({"type", letters});
        clickAtScreen(QPointF(save->x, save->y));
        ASSERT_TRUE(
            waitFor([&] { return !controls().find("keyboardRule.note").has_value(); }, programTimeout));
        EXPECT_TRUE(noteSavedAs(ids[i], letters + note));

        openEditor(keyboardRuleNote, ids[i]);
        focusTheNote();
        const Json field = controls().find("keyboardRule.note").value_or(Json::object());
        const auto focused = [&] { return controls().attribute({{"element", "0:0"}}, "AXFocusedUIElement"); };
        ASSERT_EQ(focused(), field.value("element", Json()));
        const auto before = processorTime();
        control({"type", letters});
        control({"key", "press", std::to_string(KeyCode::Tab)});
        EXPECT_TRUE(waitFor([&] { return focused() != field["element"]; }, programTimeout));
        typing[i] = processorTime() - before;
        saveAndClose(keyboardRuleNote);
        // The change is in force at once and written by the folder's own line after.
        EXPECT_TRUE(noteSavedAs(ids[i], letters + letters + note));
    }
    EXPECT_LT(typing[1], 5 * std::max(typing[0], std::chrono::milliseconds(50)))
        << typing[1].count() << " ms of the program's processor time against " << typing[0].count()
        << " ms for a short note";
    const Json log = control({"log", "tail", "--category", "server", "-n", "1000"});
    for (const auto &line : log)
        EXPECT_EQ(line.get<std::string>().find("disabled (timeout)"), std::string::npos) << line;
    EXPECT_EQ(enabledTapPointsOf(program).count(hidTap), 1u) << "the keyboard tap stays on";
}

} // namespace
