#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/FifoWatch.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

namespace {

using Json = nlohmann::json;
using testing::EndsWith;
using testing::HasSubstr;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace fs = std::filesystem;

// Text that a configuration written by hand or imported from anywhere may hold, as the window
// shows it: plain, bounded and on its line, with the main thread answering as it does at rest.
class DocumentText : public SettingsWindow {
protected:
    // A markup picture whose source is a pipe: loading it would wait for ever in `open`.
    std::string pictureOf(const TestSupport::FifoWatch &pipe) const {
        return "<b>BOLD</b><img src=\"" + pipe.path().string() + "\">";
    }
    // A node's text under `key`, empty when it has none (a switch's value is a number).
    static std::string textOf(const Json &node, const char *key) {
        const auto found = node.find(key);
        return found != node.end() && found->is_string() ? found->get<std::string>() : std::string();
    }
    // The configuration card's error line, empty while it is hidden.
    std::string errorShown() {
        return controls().find("config.error").value_or(Json::object()).value("value", "");
    }
    // The slowest (`slowest`) or quickest of three reads of a control's title through Accessibility,
    // an answer the main thread gives.
    std::chrono::steady_clock::duration lookUp(const std::string &identifier, bool slowest) {
        const auto node = controls().find(identifier);
        EXPECT_TRUE(node.has_value()) << identifier;
        std::chrono::steady_clock::duration chosen = slowest ? std::chrono::steady_clock::duration::zero()
                                                             : std::chrono::steady_clock::duration::max();
        for (int read = 0; read < 3 && node; ++read) {
            const auto began = std::chrono::steady_clock::now();
            EXPECT_FALSE(controls().attribute(*node, "AXTitle").is_null());
            const auto took = std::chrono::steady_clock::now() - began;
            chosen = slowest ? std::max(chosen, took) : std::min(chosen, took);
        }
        return chosen;
    }
    // A document whose guide holds one more key, with a number where its text belongs.
    void importWithGuideKey(const std::string &key) {
        Json document = Json::parse(Quenlar::ConfigurationDocument().encoded());
        document["_guide"] = {{key, 1}};
        const fs::path file = home() / "shared.json";
        Base::Files::writeAtomically(file, document.dump());
        const std::string before = errorShown();
        control({"panel", "answer", "open", file.string()});
        ASSERT_TRUE(clickOn("config.import"));
        ASSERT_TRUE(waitFor([&] { return errorShown() != before; }, programTimeout)) << before.substr(0, 80);
    }
};

// A rule named with markup in tavrin.json: its row reads the name as written, and the picture the
// markup names is never opened (at the start or at any relayout).
TEST_F(DocumentText, ARuleNamedWithMarkupIsShownAsWrittenAndOpensNothing) {
    fs::create_directories(home());
    const TestSupport::FifoWatch pipe(home() / "picture.png");
    auto document = Quenlar::ConfigurationDocument();
    const LunketCore::MappingRule rule(Base::Uuid::random(), pictureOf(pipe), std::nullopt,
                                       LunketCore::Shortcut(4, 0x40000 | 0x80000, "H"),
                                       LunketCore::Shortcut(123, 0, "←"), true, pictureOf(pipe));
    document.keyboard.rules.push_back(rule);
    fs::create_directories(dataFolder());
    Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
    startProgram();
    const std::string name = "keyboard.rule." + rule.id.string() + ".name";
    ASSERT_TRUE(controls().waitFor(name, programTimeout));
    EXPECT_EQ(controls().value(name), pictureOf(pipe));
    const auto named = controls().findAll([&](const Json &node) {
        return textOf(node, "title").find("<b>BOLD</b>") != std::string::npos ||
               textOf(node, "value").find("<b>BOLD</b>") != std::string::npos;
    });
    EXPECT_GE(named.size(), 2u) << "the name and the switch that names the rule";
    EXPECT_FALSE(pipe.opened()) << "the program loaded a picture a rule's name names";
}

// A refused import repeats the document's key: a key of markup is shown as written and opens
// nothing; a key of a million characters is cut with "…" before the message's own words, on the
// card and on the window's line of another page, and the window answers as quickly as at rest.
TEST_F(DocumentText, ARefusedImportRepeatsAHostileKeyBoundedAndAsWritten) {
    startProgram();
    ASSERT_TRUE(openPage("settings", "config.folder")) << controls().tree().dump().substr(0, 400);
    const auto idle = lookUp("config.folder", true);

    const TestSupport::FifoWatch pipe(home() / "picture.png");
    importWithGuideKey(pictureOf(pipe));
    // The path in it is named as the session's user reads it.
    const std::string inSession = "/" + pipe.path().lexically_relative(root()).string();
    EXPECT_EQ(errorShown(), "导入失败：_guide.<b>BOLD</b><img src=\"" + inSession + "\">：应为字符串");
    EXPECT_FALSE(pipe.opened()) << "the program loaded a picture an imported key names";

    importWithGuideKey(std::string(1'000'000, 'K'));
    const std::string shown = errorShown();
    EXPECT_THAT(shown, HasSubstr("KKKK…：应为字符串"));
    EXPECT_LT(shown.size(), 4'000u);
    EXPECT_LT(lookUp("config.folder", false), 10 * idle) << "idle: " << idle.count();
    EXPECT_TRUE(controls().tree().is_object()) << "the whole tree reads";

    ASSERT_TRUE(openPage("keyboard", "window.error"));
    const std::string line = controls().value("window.error");
    EXPECT_THAT(line, EndsWith("：应为字符串"));
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_LT(line.size(), 4'000u);
}

// Notes typed in the program's own editor are shown whole with their line break, however long
// their paragraph; a scope named with 300 characters keeps the heading inside the page's column and
// every switch of the page inside the window.
TEST_F(DocumentText, NotesShowWholeAndALongScopeNameKeepsThePageInTheWindow) {
    const std::string twoLines = "第一行：用途\n第二行：条件";
    std::string long525;
    for (int i = 0; i < 25; ++i)
        long525 += "按住 Control 再按 H 删除前一个字符，";
    long525 += std::string(525 - 25 * 20, 'x');
    std::string scopeName;
    for (int i = 0; i < 300; ++i)
        scopeName += "名";
    auto document = Quenlar::ConfigurationDocument();
    document.keyboard.apps.push_back({"com.example.long", scopeName, "/Applications/Long.app"});
    std::vector<std::pair<std::string, std::string>> notes;
    // Two rules on two keys, J and H.
    for (const auto &note : {twoLines, long525}) {
        const std::uint16_t key = notes.empty() ? 38 : 4;
        const LunketCore::MappingRule rule(
            Base::Uuid::random(), "备注", std::nullopt,
            LunketCore::Shortcut(key, 0x40000 | 0x80000, notes.empty() ? "J" : "H"),
            LunketCore::Shortcut(123, 0, "←"), true, note);
        document.keyboard.rules.push_back(rule);
        notes.emplace_back("keyboard.rule." + rule.id.string() + ".note", note);
    }
    fs::create_directories(dataFolder());
    Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
    startProgram();
    for (const auto &[identifier, note] : notes) {
        ASSERT_TRUE(controls().waitFor(identifier, programTimeout));
        EXPECT_EQ(controls().value(identifier), note) << "whole, with its line break";
    }

    scrollIntoView(notes.back().first);
    capture("document-text-notes");

    pressTitled(scopeName);
    ASSERT_TRUE(
        waitFor([&] { return controls().title("keyboard.heading").find(scopeName) != std::string::npos; },
                programTimeout));
    QRect window;
    for (const auto &w : control({"window", "list"}))
        if (w.value("ownerPid", 0) == program && w.value("visible", false) && w.value("level", 0) == 0 &&
            w.value("parentRelation", std::string()) != "sheet")
            window = QRect(int(w["frame"][0].get<double>()), int(w["frame"][1].get<double>()),
                           int(w["frame"][2].get<double>()), int(w["frame"][3].get<double>()));
    ASSERT_FALSE(window.isEmpty());
    const auto switches = controls().findAll(
        [](const Json &node) { return node.value("role", std::string()) == "AXCheckBox"; });
    EXPECT_GE(switches.size(), 4u);
    for (const auto &node : switches) {
        const QRect frame = rectOf(node);
        EXPECT_TRUE(frame.left() >= window.left() && frame.right() <= window.right())
            << node.value("title", std::string()).substr(0, 40) << " at " << frame.x() << " in " << window.x()
            << "+" << window.width();
    }
    capture("document-text-long-scope");
}

// A scope named with a million characters, a newline and U+202E: the rule editor opens as quickly
// as for a short name, and its 生效范围 pop-up reads the name bounded and on its line.
TEST_F(DocumentText, AMillionCharacterScopeNameLeavesTheEditorQuickAndItsPopUpBounded) {
    const std::string scopeName = "应用\n\u202E" + std::string(1'000'000, 'A');
    auto document = Quenlar::ConfigurationDocument();
    document.keyboard.apps.push_back({"com.example.huge", scopeName, "/Applications/Huge.app"});
    fs::create_directories(dataFolder());
    Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
    startProgram();
    ASSERT_TRUE(controls().waitFor("keyboard.addRule", programTimeout));
    const auto idle = lookUp("keyboard.addRule", true);
    const auto scopeRow = controls().findAll(
        [](const Json &node) { return node.value("title", std::string()).starts_with("应用↵AAAA"); });
    ASSERT_FALSE(scopeRow.empty());
    controls().pressNode(scopeRow[0]);
    ASSERT_TRUE(
        waitFor([&] { return controls().title("keyboard.heading").find("应用↵AAAA") != std::string::npos; },
                programTimeout));
    ASSERT_TRUE(clickOn("keyboard.addRule"));
    ASSERT_TRUE(controls().waitFor("keyboardRule.scope", programTimeout));
    const std::string value = controls().value("keyboardRule.scope");
    EXPECT_TRUE(value.starts_with("应用↵AAAA")) << value.substr(0, 40);
    EXPECT_TRUE(value.ends_with("…"));
    EXPECT_EQ(value.find('\n'), std::string::npos);
    EXPECT_EQ(value.find("\u202E"), std::string::npos);
    EXPECT_LT(value.size(), 1'000u);
    EXPECT_LT(lookUp("keyboardRule.scope", false), 10 * idle) << "idle: " << idle.count();
    EXPECT_TRUE(controls().tree().is_object()) << "the whole tree reads";
}

// A key's label "&Q" is drawn and read as "&Q" in the rule editor's recorder, and Option+Q does
// not press the recorder (Qt would have taken "&Q" as its mnemonic and started a recording).
TEST_F(DocumentText, AnAmpersandInAKeyLabelIsShownAndOptionQPressesNothing) {
    auto document = Quenlar::ConfigurationDocument();
    const LunketCore::MappingRule rule(Base::Uuid::random(), "&Quit 应用", std::nullopt,
                                       LunketCore::Shortcut(12, 0x100000, "&Q"),
                                       LunketCore::Shortcut(123, 0, "←"), true, std::nullopt);
    document.keyboard.rules.push_back(rule);
    fs::create_directories(dataFolder());
    Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
    startProgram();
    const std::string edit = "keyboard.rule." + rule.id.string() + ".edit";
    ASSERT_TRUE(controls().waitFor(edit, programTimeout));
    EXPECT_EQ(controls().value("keyboard.rule." + rule.id.string() + ".name"), "&Quit 应用");
    ASSERT_EQ(controls().press(edit), 0);
    ASSERT_TRUE(controls().waitFor("keyboardRule.source", programTimeout));
    const std::string shown = controls().value("keyboardRule.source");
    EXPECT_EQ(shown, "⌘&Q");
    capture("document-text-ampersand");
    pressWith({SystemValues::KeyCode::Option}, SystemValues::KeyCode::Q);
    EXPECT_FALSE(
        waitFor([&] { return controls().value("keyboardRule.source") != shown; }, std::chrono::seconds(1)))
        << "Option+Q pressed the recorder: " << controls().value("keyboardRule.source");
}

// A configuration folder of 1 236 characters: the line shows where the path starts and the
// folder's own name, elided in the middle; Accessibility (as the tooltip) holds the whole path.
TEST_F(DocumentText, ALongFolderPathKeepsItsStartAndItsFolderName) {
    startProgram();
    ASSERT_TRUE(openPage("settings", "config.folder"));
    const std::string name = "Tavrin-Config";
    fs::path chosen = home();
    for (int n = 0; chosen.string().size() + 1 + name.size() < 1236; ++n) {
        const std::size_t room = 1236 - chosen.string().size() - 1 - name.size() - 1;
        chosen /= std::string(std::min<std::size_t>(room, 60), char('a' + n % 26));
    }
    chosen /= name;
    ASSERT_EQ(chosen.string().size(), 1236u);
    fs::create_directories(chosen);
    control({"panel", "answer", "open", chosen.string()});
    ASSERT_TRUE(clickOn("config.manage"));
    ASSERT_TRUE(controls().waitFor("config.changeFolder"));
    ASSERT_EQ(controls().press("config.changeFolder"), 0);
    // Named as the session's user reads it, as the panels show it.
    const std::string inSession = "/" + chosen.lexically_relative(root()).string();
    ASSERT_TRUE(waitFor([&] { return controls().title("config.folder") == inSession; }, programTimeout))
        << controls().title("config.folder").substr(0, 80);
    const std::string drawn = controls().value("config.folder");
    EXPECT_TRUE(drawn.starts_with("/Users/")) << drawn;
    EXPECT_TRUE(drawn.ends_with("/" + name)) << drawn;
    EXPECT_NE(drawn.find("…"), std::string::npos) << drawn;
}

// The mouse-gesture and trackpad lists show a note whole with its line break too.
TEST_F(DocumentText, TheGestureListsShowANoteWholeWithItsLines) {
    const std::string note = "第一行：用途\n第二行：条件";
    auto document = Quenlar::ConfigurationDocument();
    Sorvik::MouseGestureRule gesture("备注手势", Sorvik::MousePattern::l, Domvel::Action::shortcut);
    gesture.note = note;
    // Held with Command: no preset rule has that button, stroke and modifier.
    gesture.modifiers = 0x100000;
    gesture.shortcut = LunketCore::Shortcut(13, 0x100000, "W");
    document.mouseGestures.rules.push_back(gesture);
    Trelkit::Mapping mapping("*", {5, Trelkit::Motion::tap}, Domvel::Action::middleClick);
    mapping.enabled = false;
    mapping.note = note;
    document.trackpad.mappings.push_back(mapping);
    fs::create_directories(dataFolder());
    Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
    startProgram();
    const auto noted = [&](const char *identifier) {
        return waitFor(
            [&] {
                return !controls()
                            .findAll([&](const Json &node) {
                                return node.value("identifier", std::string()) == identifier &&
                                       node.value("value", std::string()) == note;
                            })
                            .empty();
            },
            programTimeout);
    };
    ASSERT_TRUE(openPage("mouse", "mouse.section.gestures"));
    click("mouse.section.gestures");
    EXPECT_TRUE(noted("mouseGesture.rule.note"));
    ASSERT_TRUE(openPage("trackpad", "trackpad.addMapping"));
    EXPECT_TRUE(noted("trackpad.mapping.note"));
}

} // namespace
