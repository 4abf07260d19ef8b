// What a screen reader does besides reading, from another process: presses that open menus, the
// context menu asked for by AXShowMenu, the focus moved and a field typed into by writing its
// attributes.
#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;

class AccessibilityActionsE2E : public SettingsWindow {
protected:
    // The flags of ⌃⌥ as the document stores a shortcut's modifiers.
    static constexpr int controlOption = 0x40000 | 0x80000;

    // The open menu (with its children) that holds an item of that title; null when none is open.
    Json menuHolding(const std::string &item) {
        Json found;
        const std::function<void(const Json &)> walk = [&](const Json &node) {
            if (node.value("role", "") == "AXMenu")
                for (const auto &child : node.value("children", Json::array()))
                    if (child.value("role", "") == "AXMenuItem" && child.value("title", "") == item)
                        found = node;
            for (const auto &child : node.value("children", Json::array()))
                walk(child);
        };
        walk(controls().tree());
        return found;
    }
    // The titles of the menu's items that read selected.
    static std::vector<std::string> selectedItems(const Json &menu) {
        std::vector<std::string> titles;
        for (const auto &item : menu.value("children", Json::array()))
            if (item.value("selected", false))
                titles.push_back(item.value("title", ""));
        return titles;
    }
    void pressKey(int code) { control({"key", "press", std::to_string(code)}); }
    bool shows(const std::string &identifier, const std::string &text) {
        return waitFor([&] { return controls().value(identifier) == text; }, programTimeout);
    }
    Json storedRules() {
        try {
            return Json::parse(Base::Files::readAll(dataFolder() / "tavrin.json"))["keyboard"].value(
                "rules", Json::array());
        } catch (const std::exception &) {
            return Json::array();
        }
    }
};

} // namespace

// A press on a button that opens a menu is answered at once, however long the menu stays open; the
// menu reads as the platform's menus do, a menu of items, and the row the keyboard highlights is
// its selected item.
TEST_F(AccessibilityActionsE2E, APressOnAMenuButtonAnswersAtOnceAndItsMenuReadsAsAMenu) {
    startProgram();
    struct Button {
        const char *module, *identifier, *item;
    };
    for (const Button button : {Button{"settings", "config.manage", "重新加载"},
                                Button{"keyboard", "scopes.add", "访达（Finder）"}}) {
        SCOPED_TRACE(button.identifier);
        ASSERT_TRUE(openPage(button.module, button.identifier));
        ASSERT_EQ(controls().press(button.identifier), 0);
        Json menu;
        ASSERT_TRUE(waitFor([&] { return !(menu = menuHolding(button.item)).is_null(); }, programTimeout))
            << controls().tree().dump();
        for (const auto &item : menu["children"])
            EXPECT_EQ(item.value("role", ""), "AXMenuItem") << item.dump();
        pressKey(KeyCode::DownArrow);
        EXPECT_TRUE(waitFor([&] { return selectedItems(menu = menuHolding(button.item)).size() == 1; },
                            programTimeout))
            << menu.dump();
        pressKey(KeyCode::Escape);
        ASSERT_TRUE(waitFor([&] { return menuHolding(button.item).is_null(); }, programTimeout));
    }
}

// An application's scope row opens its context menu by AXShowMenu, the removal offered there.
TEST_F(AccessibilityActionsE2E, AScopeRowOpensItsContextMenuByShowMenu) {
    startProgram();
    ASSERT_TRUE(openPage("keyboard", "scopes.add"));
    click("scopes.add");
    ASSERT_TRUE(controls().waitFor("scopes.add.finder", programTimeout));
    ASSERT_EQ(controls().press("scopes.add.finder"), 0);
    std::optional<Json> finder;
    ASSERT_TRUE(
        waitFor([&] { return (finder = controls().findTitled("访达")).has_value(); }, programTimeout));

    ASSERT_EQ(controls().performOnNode(*finder, "AXShowMenu"), 0);
    ASSERT_TRUE(waitFor([&] { return !menuHolding("移除应用及其快捷键…").is_null(); }, programTimeout));
    pressKey(KeyCode::Escape);
    EXPECT_TRUE(waitFor([&] { return menuHolding("移除应用及其快捷键…").is_null(); }, programTimeout));
}

// A screen reader puts the focus in the rule's name field and types the name by writing AXFocused
// and AXValue; the rule it then saves carries that name.
TEST_F(AccessibilityActionsE2E, TheFocusAndARuleNameSetThroughAccessibilityAreTakenAndSaved) {
    startProgram();
    ASSERT_TRUE(waitFor([&] { return enabledTapPointsOf(program).count(hidTap) >= 1; }, programTimeout));
    ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
    ASSERT_EQ(controls().press("keyboard.addRule"), 0);
    ASSERT_TRUE(controls().waitFor("keyboardRule.name", programTimeout));

    ASSERT_EQ(controls().setAttribute("keyboardRule.name", "AXFocused", true), 0);
    EXPECT_TRUE(waitFor(
        [&] { return controls().focused().value_or(Json()).value("identifier", "") == "keyboardRule.name"; },
        programTimeout));
    ASSERT_EQ(controls().setValue("keyboardRule.name", "删除前一个词"), 0);
    EXPECT_TRUE(shows("keyboardRule.name", "删除前一个词"));

    ASSERT_EQ(controls().press("keyboardRule.source"), 0);
    ASSERT_TRUE(shows("keyboardRule.source", "请按快捷键 · Esc 取消"));
    pressWith({KeyCode::Control, KeyCode::Option}, KeyCode::H);
    ASSERT_TRUE(shows("keyboardRule.source", "⌃⌥H"));
    ASSERT_EQ(controls().press("keyboardRule.action"), 0);
    Json back;
    ASSERT_TRUE(waitFor(
        [&] {
            const Json menu = menuHolding("后退");
            for (const auto &item : menu.value("children", Json::array()))
                if (item.value("title", "") == "后退")
                    back = item;
            return !back.is_null();
        },
        programTimeout));
    ASSERT_EQ(controls().pressNode(back), 0);
    ASSERT_TRUE(shows("keyboardRule.action", "后退"));
    ASSERT_TRUE(controls().waitUntil("keyboard-rule-save", [](const Json &n) {
        return n.value("enabled", false);
    })) << controls().value("keyboardRule.status");
    ASSERT_EQ(controls().press("keyboard-rule-save"), 0);

    EXPECT_TRUE(waitFor(
        [&] {
            for (const auto &rule : storedRules())
                if (rule["source"].value("keyCode", -1) == KeyCode::H &&
                    rule["source"].value("modifiers", -1) == controlOption)
                    return rule.value("name", "") == "删除前一个词";
            return false;
        },
        programTimeout))
        << storedRules().dump();
}
