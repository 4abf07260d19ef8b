// What a screen reader learns of a text field and of a menu, read from another process as it
// reads them: a field's selection, caret and count over the whole text it holds (a rule name longer
// than the piece the field lays out), a range it writes selected; every open menu read as one menu
// holding its items, not as a window around a menu.
#include "RuleEditorSession.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>

#include <string>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace FieldAndMenuReadingE2ETests {

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;

class FieldAndMenuReadingE2E : public RuleEditorSession {
protected:
    static Json range(long long location, long long length) {
        return {{"location", location}, {"length", length}};
    }
    // The first menu below `node` (null when none).
    static Json menuIn(const Json &node) {
        for (const auto &child : node.value("children", Json::array())) {
            if (child.value("role", std::string()) == "AXMenu")
                return child;
            if (Json inside = menuIn(child); !inside.is_null())
                return inside;
        }
        return nullptr;
    }
    // The program's windows that hold a menu or read as one.
    Json menuWindows() {
        Json found = Json::array();
        for (const auto &window : controls().tree().value("children", Json::array()))
            if (window.value("role", std::string()) == "AXMenu" || !menuIn(window).is_null())
                found.push_back(window);
        return found;
    }
    // Opens a menu, then checks that its window is the menu: one "AXMenu" holding its items, with
    // no menu inside it; and closes it by Escape.
    void expectMenuWindow(const std::string &what, const std::function<void()> &open) {
        SCOPED_TRACE(what);
        open();
        Json windows;
        ASSERT_TRUE(waitFor([&] { return !(windows = menuWindows()).empty(); }, programTimeout))
            << controls().tree().dump().substr(0, 2000);
        for (const auto &window : windows) {
            const std::string shape = window.dump().substr(0, 1500);
            EXPECT_EQ(window.value("role", std::string()), "AXMenu") << shape;
            EXPECT_FALSE(window.contains("subrole")) << shape;
            EXPECT_TRUE(menuIn(window).is_null()) << "no menu inside the menu: " << shape;
            int items = 0;
            for (const auto &child : window.value("children", Json::array()))
                items += child.value("role", std::string()) == "AXMenuItem";
            EXPECT_GT(items, 0) << "its items are its children: " << shape;
        }
        control({"key", "press", std::to_string(KeyCode::Escape)});
        EXPECT_TRUE(waitFor([&] { return menuWindows().empty(); }, programTimeout));
    }
};

// A rule name of 3 000 distinct characters, three times the piece the field lays out: written
// whole through Accessibility (and answered so), then read and selected in places of the whole.
TEST_F(FieldAndMenuReadingE2E, ALongNameIsReadAndSelectedOverTheWholeText) {
    startProgram();
    ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
    ASSERT_EQ(controls().press("keyboard.addRule"), 0);
    ASSERT_TRUE(controls().waitFor("keyboardRule.name", programTimeout));
    QString name;
    for (char16_t c = 0; c < 3000; ++c)
        name += QChar(char16_t(0x4E00 + c));
    const auto piece = [&](int from, int length) { return name.mid(from, length).toStdString(); };

    EXPECT_EQ(controls().setValue("keyboardRule.name", name.toStdString()), 0) << "the name was taken whole";
    EXPECT_EQ(controls().value("keyboardRule.name"), name.toStdString());
    const Json field = *controls().find("keyboardRule.name");
    EXPECT_EQ(controls().attribute(field, "AXNumberOfCharacters"), 3000);
    EXPECT_EQ(controls().attribute(field, "AXSelectedTextRange"), range(3000, 0))
        << "the caret after the text";
    EXPECT_EQ(controls().attribute(field, "AXInsertionPointLineNumber"), 0);
    EXPECT_EQ(controls().attribute(field, "AXPlaceholderValue"), "例如：删除前一个单词");
    const Json visible = controls().attribute(field, "AXVisibleCharacterRange");
    EXPECT_EQ(visible.value("location", 0) + visible.value("length", 0), 3000)
        << visible << ": the end in view";

    struct Selection {
        int location, length;
    };
    for (const Selection s :
         {Selection{10, 5}, Selection{2990, 10}, Selection{1500, 0}, Selection{0, 3000}}) {
        SCOPED_TRACE(std::to_string(s.location) + "+" + std::to_string(s.length));
        ASSERT_EQ(controls().setOnNode(field, "AXSelectedTextRange", range(s.location, s.length)), 0);
        EXPECT_EQ(controls().attribute(field, "AXSelectedTextRange"), range(s.location, s.length));
        EXPECT_EQ(controls().attribute(field, "AXSelectedText"),
                  s.length ? Json(piece(s.location, s.length)) : Json(""));
    }
    EXPECT_EQ(controls().setOnNode(field, "AXSelectedTextRange", range(2999, 2)), -25201) << "past the end";
    control({"key", "press", std::to_string(KeyCode::Escape)});
    EXPECT_TRUE(waitFor([&] { return !controls().find("keyboardRule.name"); }, programTimeout));
}

// A range written through Accessibility inside a character (between the halves of 😀) covers it
// whole or stands before it: the selection never reads "?" and a letter typed at it splits nothing,
// in the name and in the note, down to the saved document.
TEST_F(FieldAndMenuReadingE2E, ARangeInsideACharacterNeverSplitsIt) {
    const std::string id = writeRuleWithNote("n😀m");
    startProgram();
    openEditor(keyboardRuleNote, id);
    ASSERT_EQ(controls().setValue("keyboardRule.name", "a😀b😀"), 0);
    struct Field {
        const char *identifier, *role, *typed;
    };
    for (const Field f :
         {Field{"keyboardRule.name", "AXTextField", "Z"}, Field{"keyboardRule.note", "AXTextArea", "Y"}}) {
        const char *field = f.identifier, *typed = f.typed;
        SCOPED_TRACE(field);
        ASSERT_EQ(controls().setAttribute(field, "AXFocused", true), 0);
        ASSERT_TRUE(waitFor(
            [&] { return controls().focusedControl().value_or(Json::object()).value("role", "") == f.role; },
            programTimeout));
        const Json node = *controls().find(field);
        ASSERT_EQ(controls().setOnNode(node, "AXSelectedTextRange", range(1, 1)), 0);
        EXPECT_EQ(controls().attribute(node, "AXSelectedText"), "😀");
        ASSERT_EQ(controls().setOnNode(node, "AXSelectedTextRange", range(2, 0)), 0);
        EXPECT_EQ(controls().attribute(node, "AXSelectedTextRange"), range(1, 0));
        control({"type", typed});
        ASSERT_TRUE(controls().waitUntil(
            field, [&](const Json &n) { return n.value("value", "").find(typed) != std::string::npos; },
            programTimeout));
    }
    saveAndClose(keyboardRuleNote);
    EXPECT_TRUE(savedHolds([&](const Quenlar::ConfigurationDocument &d) {
        return std::any_of(d.keyboard.rules.begin(), d.keyboard.rules.end(),
                           [&](const auto &r) { return r.id.string() == id && r.name != "长备注"; });
    }));
    const std::string saved = Base::Files::readAll(dataFolder() / "tavrin.json");
    EXPECT_EQ(saved.find('?'), std::string::npos) << saved;
    const auto document = Quenlar::ConfigurationDocument::decode(saved);
    const auto rule = std::find_if(document.keyboard.rules.begin(), document.keyboard.rules.end(),
                                   [&](const auto &r) { return r.id.string() == id; });
    ASSERT_NE(rule, document.keyboard.rules.end());
    EXPECT_EQ(rule->name, "aZ😀b😀");
    EXPECT_EQ(rule->note.value_or(""), "nY😀m");
}

TEST_F(FieldAndMenuReadingE2E, EveryOpenMenuReadsAsOneMenuHoldingItsItems) {
    startProgram();
    expectMenuWindow("the status menu", [&] { control({"statusbar", "click", "0", "left"}); });
    ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
    ASSERT_EQ(controls().press("keyboard.addRule"), 0);
    ASSERT_TRUE(controls().waitFor("keyboardRule.action", programTimeout));
    expectMenuWindow("a pop-up list", [&] { ASSERT_EQ(controls().press("keyboardRule.action"), 0); });
    expectMenuWindow("a field's context menu",
                     [&] { ASSERT_EQ(controls().perform("keyboardRule.name", "AXShowMenu"), 0); });
}

} // namespace

} // namespace FieldAndMenuReadingE2ETests
