#include "SettingsWindow.h"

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
#include <thread>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace fs = std::filesystem;
namespace KeyCode = SystemValues::KeyCode;
using Clock = std::chrono::steady_clock;

class LongNoteE2E : public SettingsWindow {
protected:
    void bringTheProgram() {
        control({"activate", std::to_string(program)});
        ASSERT_TRUE(waitFor([&] { return control({"front"}).value("pid", 0) == program; }, programTimeout));
    }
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
        const char *module, *section, *edit, *note, *save;
        std::string rule;
        const std::string &text;
        std::function<std::optional<std::string>(const Quenlar::ConfigurationDocument &)> saved;
    };
    const Case cases[] = {
        {"keyboard", nullptr, "keyboard.rule.{}.edit", "keyboardRule.note", "keyboard-rule-save",
         ordinary.id.string(), everyday, [](const auto &d) { return d.keyboard.rules.at(0).note; }},
        {"keyboard", nullptr, "keyboard.rule.{}.edit", "keyboardRule.note", "keyboard-rule-save",
         remap.id.string(), run, [](const auto &d) { return d.keyboard.rules.at(1).note; }},
        {"keyboard", nullptr, "keyboard.rule.{}.edit", "keyboardRule.note", "keyboard-rule-save",
         marked.id.string(), marks, [](const auto &d) { return d.keyboard.rules.at(2).note; }},
        {"mouse", "mouse.section.gestures", "mouseGesture.rule.edit", "mouseGesture.editor.note",
         "mouseGesture.editor.save", "", run,
         [](const auto &d) { return d.mouseGestures.rules.front().note; }},
        {"trackpad", "trackpad.page.mappings", "trackpad.mapping.0.edit", "mappingEditor.note",
         "mappingEditor.save", "", run, [](const auto &d) { return d.trackpad.mappings.front().note; }},
    };
    Clock::duration floor{};
    for (const auto &c : cases) {
        std::string edit = c.edit;
        if (const auto at = edit.find("{}"); at != std::string::npos)
            edit.replace(at, 2, c.rule);
        SCOPED_TRACE(edit + " " + std::to_string(c.text.size()));
        bringTheProgram();
        ASSERT_TRUE(openPage(c.module, c.section ? c.section : edit));
        if (c.section) {
            ASSERT_EQ(controls().press(c.section), 0);
        }

        // The longest of a few reads at rest, then of reads while the editor opens.
        int reads = 0;
        const auto rest = longestRead([&] { return ++reads >= 5; });
        std::atomic<bool> opened = false;
        Clock::duration opening{};
        std::thread watch([&] { opening = longestRead([&] { return opened.load(); }); });
        // Pressed as Accessibility presses it: the answer comes once the editor is built, and the
        // sheet is laid out from then on.
        const int pressed = controls().press(edit);
        // A remapped key typed at the Finder while the editor opens.
        control({"activate", "com.apple.finder"});
        const std::size_t keysBefore = finderKeys().size();
        pressWith({KeyCode::Control, KeyCode::Option}, KeyCode::H);
        const bool shown = controls().waitFor(c.note, programTimeout);
        opened = true;
        watch.join();
        ASSERT_EQ(pressed, 0);
        ASSERT_TRUE(shown);
        if (&c.text == &everyday)
            floor = std::max(opening, rest);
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
        bringTheProgram();
        ASSERT_EQ(controls().press(c.save), 0);
        EXPECT_TRUE(waitFor([&] { return !controls().find(c.note).has_value(); }, programTimeout));
        const auto saved =
            Quenlar::ConfigurationDocument::decode(Base::Files::readAll(dataFolder() / "tavrin.json"));
        EXPECT_EQ(c.saved(saved).value_or("<none>"), c.text);
    }
}

} // namespace
