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

// 执行动作 in each of the three editors: Space, Down and Up open its list with the shown action
// highlighted (the list titled by the picker, its highlight the program's focus) and change
// nothing; so does Return where no enabled default button takes it (the keyboard sheet while
// 保存规则 waits for a trigger, the two gesture editors always). The arrows in the open list and
// Return choose, and the saved rule holds the choice; where 保存规则 is enabled, Return on the
// picker saves it.
TEST_F(ChoosingKeysE2E, TheActionPickerOpensOnItsKeysAndOnlyAChoiceInItsListChangesTheAction) {
    const std::string ruleId = writeRuleWithNote("备注");
    startProgram();
    const auto highlighted = [&] {
        const Json f = focus();
        return f.value("role", std::string()) == "AXMenuItem" ? f.value("title", std::string())
                                                              : std::string();
    };
    const auto menuTitle = [&] {
        const Json menus =
            controls().findAll([](const Json &n) { return n.value("role", std::string()) == "AXMenu"; });
        return menus.empty() ? std::string("none") : menus[0].value("title", std::string());
    };
    const auto opensUnchanged = [&](const std::string &picker, const std::vector<int> &codes) {
        const std::string shown = controls().value(picker);
        for (const int code : codes) {
            SCOPED_TRACE(code);
            key(code);
            EXPECT_TRUE(waitFor([&] { return menuOpen(); }, programTimeout)) << "the key opened no list";
            EXPECT_EQ(controls().value(picker), shown) << "the key changed the action unseen";
            ASSERT_TRUE(waitFor([&] { return highlighted() == shown; }, programTimeout)) << focus().dump();
            EXPECT_EQ(menuTitle(), "执行动作");
            key(KeyCode::Escape);
            ASSERT_TRUE(waitFor([&] { return !menuOpen(); }, programTimeout));
            EXPECT_EQ(controls().value(picker), shown);
        }
    };
    const auto choose = [&](const std::string &picker, const std::string &title) {
        key(KeyCode::Space);
        ASSERT_TRUE(waitFor([&] { return !highlighted().empty(); }, programTimeout));
        for (int step = 0; step < 50 && highlighted() != title; ++step) {
            const std::string before = highlighted();
            key(KeyCode::DownArrow);
            waitFor([&] { return highlighted() != before; }, programTimeout);
        }
        ASSERT_EQ(highlighted(), title);
        key(KeyCode::Return);
        ASSERT_TRUE(waitFor([&] { return controls().value(picker) == title; }, programTimeout));
    };
    const auto centred = [&](const char *part, const char *list) {
        int count = 0;
        for (const auto &entry : document()[part].value(list, Json::array()))
            count += entry.value("action", std::string()) == "center";
        return count;
    };
    constexpr int Space = KeyCode::Space, Down = KeyCode::DownArrow, Up = KeyCode::UpArrow,
                  Return = KeyCode::Return;

    ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
    ASSERT_EQ(controls().press("keyboard.addRule"), 0);
    ASSERT_TRUE(controls().waitFor("keyboardRule.action", programTimeout));
    ASSERT_TRUE(tabTo("keyboardRule.action")) << focusedIdentifier();
    ASSERT_FALSE(controls().enabled("keyboard-rule-save"));
    ASSERT_NO_FATAL_FAILURE(opensUnchanged("keyboardRule.action", {Down, Up, Space, Return}));
    key(KeyCode::Escape);
    ASSERT_TRUE(waitFor([&] { return !controls().find("keyboardRule.action"); }, programTimeout));

    ASSERT_EQ(controls().press("keyboard.rule." + ruleId + ".edit"), 0);
    ASSERT_TRUE(controls().waitFor("keyboardRule.action", programTimeout));
    ASSERT_TRUE(tabTo("keyboardRule.action")) << focusedIdentifier();
    ASSERT_NO_FATAL_FAILURE(opensUnchanged("keyboardRule.action", {Down, Up, Space}));
    ASSERT_NO_FATAL_FAILURE(choose("keyboardRule.action", "窗口居中"));
    key(Return);
    EXPECT_TRUE(waitFor([&] { return !controls().find("keyboardRule.action"); }, programTimeout))
        << "Return saved the rule";
    EXPECT_TRUE(waitFor([&] { return centred("keyboard", "rules") == 1; }, programTimeout))
        << document()["keyboard"].dump();

    struct Editor {
        const char *module, *shown, *section, *edit, *picker, *save, *part, *list;
    };
    for (const Editor &editor :
         {Editor{"mouse", "mouse.section.gestures", "mouse.section.gestures", "mouseGesture.rule.edit",
                 "mouseGesture.editor.action", "mouseGesture.editor.save", "mouseGestures", "rules"},
          Editor{"trackpad", "trackpad.page.mappings", nullptr, "trackpad.mapping.0.edit",
                 "mappingEditor.action", "mappingEditor.save", "trackpad", "mappings"}}) {
        SCOPED_TRACE(editor.module);
        ASSERT_TRUE(openPage(editor.module, editor.shown));
        if (editor.section) {
            ASSERT_EQ(controls().press(editor.section), 0);
        }
        ASSERT_TRUE(controls().waitFor(editor.edit, programTimeout));
        ASSERT_EQ(controls().press(editor.edit), 0);
        ASSERT_TRUE(controls().waitFor(editor.picker, programTimeout));
        ASSERT_TRUE(tabTo(editor.picker)) << focusedIdentifier();
        ASSERT_NO_FATAL_FAILURE(opensUnchanged(editor.picker, {Down, Up, Space, Return}));
        const int before = centred(editor.part, editor.list);
        ASSERT_NO_FATAL_FAILURE(choose(editor.picker, "窗口居中"));
        ASSERT_EQ(controls().press(editor.save), 0);
        EXPECT_TRUE(waitFor([&] { return centred(editor.part, editor.list) == before + 1; }, programTimeout))
            << document()[editor.part].dump();
        EXPECT_TRUE(waitFor([&] { return !controls().find(editor.picker); }, programTimeout));
    }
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

// An arrow key leaves the focus on a push button or a switch, as on the platform: Down on the last
// rule's 删除 went to the sidebar's 键盘, Right on 总开关 to 滚动设置, ⌘↑ on 导出… to 导入…. Whether the
// arrow moved the focus is read after a Tab and a Shift-Tab, which the program takes after it:
// they bring the focus back to where the arrow left it.
TEST_F(ChoosingKeysE2E, ArrowsLeaveTheFocusOnAButtonOrASwitch) {
    startProgram();
    struct Press {
        const char *module, *identifier;
        bool command;
        int key;
    };
    ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
    const Json deletes = controls().findAll([](const Json &node) {
        const std::string id = node.value("identifier", std::string());
        return id.starts_with("keyboard.rule.") && id.ends_with(".delete");
    });
    ASSERT_FALSE(deletes.empty());
    const std::string lastDelete = deletes.back()["identifier"].get<std::string>();
    for (const Press &press : {Press{"keyboard", lastDelete.c_str(), false, KeyCode::DownArrow},
                               Press{"mouse", "header.masterSwitch", false, KeyCode::RightArrow},
                               Press{"settings", "config.export", true, KeyCode::UpArrow}}) {
        SCOPED_TRACE(press.identifier);
        ASSERT_TRUE(openPage(press.module, press.identifier));
        ASSERT_EQ(controls().setAttribute(press.identifier, "AXFocused", true), 0);
        ASSERT_TRUE(waitFor([&] { return focusedIdentifier() == press.identifier; }, programTimeout));
        if (press.command)
            pressWith({KeyCode::Command}, press.key);
        else
            key(press.key);
        key(KeyCode::Tab);
        ASSERT_TRUE(waitFor([&] { return focusedIdentifier() != press.identifier; }, programTimeout));
        pressWith({KeyCode::Shift}, KeyCode::Tab);
        std::string seen;
        EXPECT_TRUE(waitFor([&] { return (seen = focusedIdentifier()) != "?" && seen == press.identifier; },
                            programTimeout))
            << "the arrow moved the focus to " << seen;
    }
}

// A scope removed from the keyboard (Shift-F10 or the Menu key, the menu's item, "移除") hands the
// focus to the next row, else to 所有应用, in the keyboard's and in the mouse gestures' scope
// columns, and in the trackpad window (which removes without asking): there it went on to 启用映射.
TEST_F(ChoosingKeysE2E, ARemovedScopeHandsTheFocusToTheNextRowElseAllApplications) {
    const std::vector<LunketCore::AppScope> scopes{
        {"com.apple.finder", "访达", "/System/Library/CoreServices/Finder.app"},
        {"com.apple.TextEdit", "文本编辑", "/System/Applications/TextEdit.app"},
        {"com.apple.Preview", "预览", "/System/Applications/Preview.app"}};
    writeScopes(scopes);
    startProgram();
    bool confirmed = true;
    // The two keys that ask for a context menu, in turns.
    bool menuKey = false;
    const auto remove = [&](const std::string &title) {
        ASSERT_TRUE(tabToTitle(title)) << focusedTitle();
        menuKey = !menuKey;
        if (menuKey)
            key(KeyCode::Menu);
        else
            pressWith({KeyCode::Shift}, KeyCode::F10);
        ASSERT_TRUE(waitFor([&] { return menuOpen(); }, programTimeout))
            << (menuKey ? "the Menu key" : "Shift-F10") << " opened no menu";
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

// ⌘, shows 设置 with the focus on its page's first control, whether the focus stood on another
// page's sidebar row (it stayed there) or on a control inside another page (it went nowhere).
TEST_F(ChoosingKeysE2E, CommandCommaPutsTheFocusOnTheSettingsPage) {
    startProgram();
    for (const char *from : {"sidebar.keyboard", "keyboard.addRule"}) {
        SCOPED_TRACE(from);
        ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
        ASSERT_EQ(controls().setAttribute(from, "AXFocused", true), 0);
        ASSERT_TRUE(waitFor([&] { return focusedIdentifier() == from; }, programTimeout))
            << focusedIdentifier();
        pressWith({KeyCode::Command}, KeyCode::Comma);
        // The page's first Tab stop: the first of its appearance choices.
        EXPECT_TRUE(waitFor([&] { return focusedIdentifier().starts_with("appearance."); }, programTimeout))
            << focusedIdentifier();
    }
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
// a time, as the platform's menu bar does; Escape closes it. While it is open the menu, then its
// highlighted item, is the program's focused element.
TEST_F(ChoosingKeysE2E, InAMenuOpenedFromTheKeysRightAndLeftOpenTheNextTitlesMenu) {
    startProgram();
    const auto shows = [&](const std::string &item) { return controls().findTitled(item).has_value(); };
    pressWith({KeyCode::Control}, KeyCode::F2);
    key(KeyCode::DownArrow);
    ASSERT_TRUE(waitFor([&] { return shows("触控板设置…"); }, programTimeout)) << "the application menu";
    // The open menu has the focus, named as the application's title; its highlight then does.
    EXPECT_TRUE(waitFor([&] { return focus().value("title", std::string()) == "Tavrin"; }, programTimeout))
        << focus().dump();
    EXPECT_EQ(focus().value("role", std::string()), "AXMenu");
    key(KeyCode::DownArrow);
    EXPECT_TRUE(waitFor([&] { return focus().value("role", std::string()) == "AXMenuItem"; }, programTimeout))
        << focus().dump();
    EXPECT_EQ(focus().value("title", std::string()), "设置…");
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
