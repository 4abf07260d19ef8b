// The keys that choose, pressed in the program as a keyboard user presses them: Return and Space
// on pop-ups and sidebar rows, the arrows along a column, the focus after a scope is removed, the
// menu bar reached with Control-F2 and Control-F8, and Shift-Tab in the input test's editor. What
// has the focus is read through the program's own Accessibility (AXFocusedUIElement).
#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;

class ChoosingKeysE2E : public SettingsWindow {
protected:
    void key(int code) { control({"key", "press", std::to_string(code)}); }
    Json focus() { return controls().focusedControl().value_or(Json::object()); }
    std::string focusedTitle() { return focus().value("title", std::string("none")); }
    std::string focusedIdentifier() {
        const auto node = controls().focused();
        return node ? node->value("identifier", std::string("?")) : std::string("none");
    }
    // Tab pressed until `holds` is true of the focus; false once Tab has gone round without it.
    bool tabUntil(const std::function<bool()> &holds) {
        for (int press = 0; press < 60; ++press) {
            if (holds())
                return true;
            const Json before = focus();
            key(KeyCode::Tab);
            waitFor([&] { return focus() != before; }, std::chrono::seconds(5));
        }
        return holds();
    }
    bool tabToTitle(const std::string &title) {
        return tabUntil([&] { return focusedTitle() == title; });
    }
    bool tabTo(const std::string &identifier) {
        return tabUntil([&] { return focusedIdentifier() == identifier; });
    }
    bool focusComesToTitle(const std::string &title) {
        return waitFor([&] { return focusedTitle() == title; }, programTimeout);
    }
    bool menuOpen() {
        return !controls()
                    .findAll([](const Json &n) { return n.value("role", std::string()) == "AXMenuItem"; })
                    .empty();
    }
    bool selected(const std::string &title) {
        return waitFor(
            [&] {
                const auto node = controls().findAll([&](const Json &n) {
                    return n.value("title", std::string()) == title &&
                           n.value("role", std::string()) == "AXButton";
                });
                return !node.empty() && node[0].value("selected", false);
            },
            programTimeout);
    }
};

// Return opens a pop-up wherever no default button takes it (the trackpad page's scope pop-up, the
// trackpad editor's), as Space and the arrows do; in the keyboard rule sheet, whose default button
// is "保存规则", Return on the pop-up saves and closes the sheet and opens nothing.
TEST_F(ChoosingKeysE2E, ReturnOpensAPopUpWhereNoDefaultButtonTakesItAndSavesInTheRuleSheet) {
    startProgram();
    ASSERT_TRUE(openPage("trackpad", "trackpad.page.mappings"));
    ASSERT_TRUE(tabTo("trackpad.scope")) << focusedIdentifier();
    key(KeyCode::Return);
    EXPECT_TRUE(waitFor([&] { return menuOpen(); }, programTimeout)) << "Return opened no pop-up on the page";
    key(KeyCode::Escape);
    ASSERT_TRUE(waitFor([&] { return !menuOpen(); }, programTimeout));

    ASSERT_TRUE(controls().waitFor("trackpad.mapping.0.edit", programTimeout));
    ASSERT_EQ(controls().press("trackpad.mapping.0.edit"), 0);
    ASSERT_TRUE(controls().waitFor("mappingEditor.fingers", programTimeout));
    ASSERT_TRUE(tabTo("mappingEditor.fingers")) << focusedIdentifier();
    key(KeyCode::Return);
    EXPECT_TRUE(waitFor([&] { return menuOpen(); }, programTimeout))
        << "Return opened no pop-up in the editor";
    key(KeyCode::Escape);
    ASSERT_TRUE(waitFor([&] { return !menuOpen(); }, programTimeout));
    EXPECT_TRUE(controls().find("mappingEditor.fingers").has_value()) << "Escape closed the menu only";
    key(KeyCode::Escape);
    ASSERT_TRUE(waitFor([&] { return !controls().find("mappingEditor.fingers"); }, programTimeout));

    ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
    const auto edits = controls().findAll([](const Json &n) {
        const std::string id = n.value("identifier", std::string());
        return id.starts_with("keyboard.rule.") && id.ends_with(".edit");
    });
    ASSERT_FALSE(edits.empty());
    ASSERT_EQ(controls().press(edits[0]["identifier"].get<std::string>()), 0);
    ASSERT_TRUE(controls().waitFor("keyboardRule.scope", programTimeout));
    ASSERT_TRUE(tabTo("keyboardRule.scope")) << focusedIdentifier();
    key(KeyCode::Return);
    EXPECT_TRUE(waitFor([&] { return !controls().find("keyboardRule.scope"); }, programTimeout))
        << "Return did not save the rule";
    EXPECT_FALSE(menuOpen()) << "Return opened the pop-up instead of saving";
}

// The three kinds of sidebar row take the same keys: Down and Up move the focus along the column
// without choosing, Return and Space choose the focused row, and each reads as a button that is
// selected or not, with no value.
TEST_F(ChoosingKeysE2E, TheThreeKindsOfSidebarRowTakeTheSameKeys) {
    auto document = Quenlar::ConfigurationDocument();
    document.keyboard.apps.push_back({"com.apple.finder", "访达", "/System/Library/CoreServices/Finder.app"});
    fs::create_directories(dataFolder());
    Base::Files::writeAtomically(dataFolder() / "tavrin.json", document.encoded());
    startProgram();
    ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
    struct Column {
        const char *kind, *first, *second;
    };
    for (const Column &column :
         {Column{"the window's pages", "键盘", "鼠标"}, Column{"the scopes", "所有应用", "访达"},
          Column{"the trackpad window's rows", "手势映射", "手势识别"}}) {
        SCOPED_TRACE(column.kind);
        if (std::string(column.first) == "手势映射") {
            control({"menubar", "click", "0"});
            pressTitled("触控板设置…");
            ASSERT_TRUE(controls().waitFor("trackpad.sidebar.slogan", programTimeout));
        }
        ASSERT_TRUE(tabToTitle(column.first)) << focusedTitle();
        EXPECT_EQ(focus().value("role", std::string()), "AXButton");
        EXPECT_FALSE(focus().contains("value")) << "a row is no toggle: " << focus().dump();
        key(KeyCode::DownArrow);
        EXPECT_TRUE(focusComesToTitle(column.second)) << focusedTitle();
        EXPECT_FALSE(focus().value("selected", true)) << "Down chooses nothing";
        key(KeyCode::Return);
        EXPECT_TRUE(selected(column.second)) << "Return chose nothing";
        key(KeyCode::UpArrow);
        EXPECT_TRUE(focusComesToTitle(column.first)) << focusedTitle();
        key(KeyCode::UpArrow);
        EXPECT_TRUE(focusComesToTitle(column.first)) << "Up stays at the column's top";
        key(KeyCode::Space);
        EXPECT_TRUE(selected(column.first)) << "Space chose nothing";
    }
}

// A scope removed from the keyboard (Shift-F10, the menu's item, "移除") hands the focus to the next
// row, else to 所有应用, in the keyboard's and in the mouse gestures' scope columns, and in the
// trackpad window (which removes without asking): there it went on to 启用映射.
TEST_F(ChoosingKeysE2E, ARemovedScopeHandsTheFocusToTheNextRowElseAllApplications) {
    const std::vector<LunketCore::AppScope> scopes{
        {"com.apple.finder", "访达", "/System/Library/CoreServices/Finder.app"},
        {"com.apple.TextEdit", "文本编辑", "/System/Applications/TextEdit.app"},
        {"com.apple.Preview", "预览", "/System/Applications/Preview.app"}};
    writeScopes(scopes);
    startProgram();
    bool confirmed = true;
    const auto remove = [&](const std::string &title) {
        ASSERT_TRUE(tabToTitle(title)) << focusedTitle();
        pressWith({KeyCode::Shift}, KeyCode::F10);
        ASSERT_TRUE(waitFor([&] { return menuOpen(); }, programTimeout)) << "Shift-F10 opened no menu";
        key(KeyCode::Return);
        if (!confirmed)
            return;
        ASSERT_TRUE(waitFor([&] { return controls().findTitled("移除").has_value(); }, programTimeout));
        pressTitled("移除");
    };
    struct Page {
        const char *module, *shown, *section;
    };
    for (const Page &page : {Page{"keyboard", "keyboard.addRule", nullptr},
                             Page{"mouse", "mouse.section.gestures", "mouse.section.gestures"}}) {
        SCOPED_TRACE(page.module);
        ASSERT_TRUE(openPage(page.module, page.shown));
        if (page.section) {
            ASSERT_EQ(controls().press(page.section), 0);
            ASSERT_TRUE(controls().waitFor("mouseGesture.add", programTimeout));
        }
        ASSERT_NO_FATAL_FAILURE(remove("文本编辑"));
        EXPECT_TRUE(focusComesToTitle("预览")) << focusedTitle();
        ASSERT_NO_FATAL_FAILURE(remove("预览"));
        EXPECT_TRUE(focusComesToTitle("所有应用")) << focusedTitle();
        key(KeyCode::Tab);
        EXPECT_TRUE(waitFor([&] { return focusedTitle() != "所有应用"; }, programTimeout));
        EXPECT_NE(focusedTitle(), "键盘") << "the next Tab started again at the top";
    }

    SCOPED_TRACE("the trackpad window");
    confirmed = false;
    control({"menubar", "click", "0"});
    pressTitled("触控板设置…");
    ASSERT_TRUE(controls().waitFor("trackpad.sidebar.slogan", programTimeout));
    ASSERT_NO_FATAL_FAILURE(remove("文本编辑"));
    EXPECT_TRUE(focusComesToTitle("预览")) << focusedTitle();
    EXPECT_EQ(focusedIdentifier(), "trackpad.sidebar.scope.com.apple.Preview");
    ASSERT_NO_FATAL_FAILURE(remove("预览"));
    EXPECT_TRUE(focusComesToTitle("所有应用")) << focusedTitle();
    EXPECT_EQ(focusedIdentifier(), "trackpad.sidebar.scope.all");
}

// Control-F2 and Control-F8 move the focus into the menu bar: the highlighted title (the
// application's name) or status item is the program's focused element and reads selected.
TEST_F(ChoosingKeysE2E, ControlF2AndControlF8PutTheFocusOnASelectedMenuBarItem) {
    startProgram();
    for (const int code : {KeyCode::F8, KeyCode::F2}) {
        SCOPED_TRACE(code == KeyCode::F8 ? "Control-F8" : "Control-F2");
        pressWith({KeyCode::Control}, code);
        EXPECT_TRUE(
            waitFor([&] { return focus().value("role", std::string()) == "AXMenuBarItem"; }, programTimeout))
            << focus().dump();
        EXPECT_TRUE(focus().value("selected", false)) << focus().dump();
        EXPECT_EQ(focus().value("title", std::string()), "Tavrin");
        if (code == KeyCode::F8) {
            EXPECT_EQ(focus().value("subrole", std::string()), "AXMenuExtra");
        }
        key(KeyCode::Escape);
        EXPECT_TRUE(
            waitFor([&] { return focus().value("role", std::string()) != "AXMenuBarItem"; }, programTimeout))
            << "Escape gives the focus back to the window";
    }
}

// In a menu opened from the keys, Right and Left open the title beside it instead, one menu open at
// a time, as the platform's menu bar does; Escape closes it.
TEST_F(ChoosingKeysE2E, InAMenuOpenedFromTheKeysRightAndLeftOpenTheNextTitlesMenu) {
    startProgram();
    const auto shows = [&](const std::string &item) { return controls().findTitled(item).has_value(); };
    pressWith({KeyCode::Control}, KeyCode::F2);
    key(KeyCode::DownArrow);
    ASSERT_TRUE(waitFor([&] { return shows("触控板设置…"); }, programTimeout)) << "the application menu";
    key(KeyCode::RightArrow);
    EXPECT_TRUE(waitFor([&] { return !shows("触控板设置…") && menuOpen(); }, programTimeout))
        << "Right left the application menu open or opened nothing";
    key(KeyCode::LeftArrow);
    EXPECT_TRUE(waitFor([&] { return shows("触控板设置…"); }, programTimeout)) << "Left came back";
    key(KeyCode::Escape);
    EXPECT_TRUE(waitFor([&] { return !menuOpen(); }, programTimeout));
}

// Tab is a character of the input test's editor, to try keys with; Shift-Tab leaves it for the
// control before it and types nothing.
TEST_F(ChoosingKeysE2E, ShiftTabLeavesTheInputTestEditorAndTypesNothing) {
    startProgram();
    ASSERT_TRUE(openPage("inputTest", "inputTest.editor"));
    ASSERT_TRUE(tabTo("inputTest.editor")) << focusedIdentifier();
    const std::string before = controls().value("inputTest.editor");
    pressWith({KeyCode::Shift}, KeyCode::Tab);
    EXPECT_TRUE(waitFor([&] { return focusedIdentifier() != "inputTest.editor"; }, programTimeout));
    EXPECT_EQ(controls().value("inputTest.editor"), before);
}

} // namespace
