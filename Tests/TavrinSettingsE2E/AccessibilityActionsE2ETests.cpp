// What a screen reader does besides reading, from another process: presses that open menus, the
// context menu asked for by AXShowMenu, the focus moved and a field typed into by writing its
// attributes.
#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <filesystem>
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

namespace {

// What a screen reader opens by presses and closes by presses, read back through the focused
// element (AXFocusedUIElement) as another process reads it.
class ScreenReaderFocusE2E : public AccessibilityActionsE2E {
protected:
    Json focused() { return controls().focused().value_or(Json::object()); }
    // The control pressed, by identifier, and its first node of that identifier (its frame tells
    // apart rows' buttons that share one).
    Json pressOpener(const std::string &identifier) {
        std::optional<Json> node;
        EXPECT_TRUE(waitFor([&] { return (node = controls().find(identifier)).has_value(); }, programTimeout))
            << identifier;
        if (!node)
            return Json::object();
        EXPECT_EQ(controls().pressNode(*node), 0) << identifier;
        return *node;
    }
    // The focus comes back to the opener: the same control, standing where it stood.
    bool focusReturnsTo(const Json &opener) {
        return waitFor(
            [&] {
                const Json now = focused();
                return now.value("identifier", std::string()) ==
                           opener.value("identifier", std::string("?")) &&
                       now.value("frame", Json()) == opener.value("frame", Json());
            },
            programTimeout);
    }
    // The row of the open panel's list whose title starts with `item`, chosen by a press, then
    // "打开" pressed.
    void chooseInThePanel(const std::string &item) {
        const auto row = [&] {
            const Json rows = controls().findAll([&](const Json &node) {
                return node.value("role", std::string()) == "AXRow" &&
                       node.value("title", std::string()).starts_with(item);
            });
            return rows.empty() ? Json() : rows[0];
        };
        ASSERT_TRUE(waitFor([&] { return !row().is_null(); }, programTimeout))
            << item << ": " << control({"panel", "log"}).dump();
        ASSERT_EQ(controls().pressNode(row()), 0);
        ASSERT_TRUE(waitFor([&] { return row().value("selected", false); }, programTimeout));
        pressTitled("打开");
    }
    bool gone(const std::string &identifier) {
        return waitFor([&] { return !controls().find(identifier).has_value(); }, programTimeout);
    }
};

} // namespace

// A press through Accessibility leaves the focus where a key press does: what it opened (the
// application panel, a rule's sheet, the import's panel and alert), closed by presses too, hands the
// focus back to the control pressed to open it. It went to the window's first row, 键盘.
TEST_F(ScreenReaderFocusE2E, WhatAPressOpenedHandsTheFocusBackToItsOpener) {
    const std::filesystem::path imported = home() / "imported.json";
    std::filesystem::create_directories(home());
    Base::Files::writeAtomically(imported, Quenlar::ConfigurationDocument().encoded());
    startProgram();
    ASSERT_TRUE(waitFor([&] { return enabledTapPointsOf(program).count(hidTap) >= 1; }, programTimeout));

    {
        SCOPED_TRACE("添加应用");
        ASSERT_TRUE(openPage("keyboard", "scopes.add"));
        const Json opener = pressOpener("scopes.add");
        ASSERT_TRUE(controls().waitFor("scopes.add.other", programTimeout));
        ASSERT_EQ(controls().press("scopes.add.other"), 0);
        // The program's own bundle is the application that stands in the panel's first folder.
        ASSERT_NO_FATAL_FAILURE(chooseInThePanel("Tavrin"));
        ASSERT_TRUE(waitFor([&] { return document()["keyboard"].value("apps", Json::array()).size() == 1; },
                            programTimeout))
            << document()["keyboard"].dump();
        EXPECT_TRUE(focusReturnsTo(opener)) << focused().dump();
    }
    {
        SCOPED_TRACE("保存规则");
        const Json opener = pressOpener("keyboard.addRule");
        ASSERT_TRUE(controls().waitFor("keyboardRule.source", programTimeout));
        ASSERT_EQ(controls().press("keyboardRule.source"), 0);
        ASSERT_TRUE(shows("keyboardRule.source", "请按快捷键 · Esc 取消"));
        pressWith({KeyCode::Control, KeyCode::Option}, KeyCode::H);
        ASSERT_TRUE(shows("keyboardRule.source", "⌃⌥H"));
        ASSERT_EQ(controls().press("keyboardRule.action"), 0);
        std::optional<Json> back;
        ASSERT_TRUE(waitFor(
            [&] {
                const Json items = controls().findAll([](const Json &n) {
                    return n.value("role", std::string()) == "AXMenuItem" &&
                           n.value("title", std::string()) == "后退";
                });
                if (!items.empty())
                    back = items[0];
                return back.has_value();
            },
            programTimeout));
        ASSERT_EQ(controls().pressNode(*back), 0);
        ASSERT_TRUE(shows("keyboardRule.action", "后退"));
        ASSERT_TRUE(controls().waitUntil("keyboard-rule-save", [](const Json &n) {
            return n.value("enabled", false);
        })) << controls().value("keyboardRule.status");
        ASSERT_EQ(controls().press("keyboard-rule-save"), 0);
        ASSERT_TRUE(gone("keyboardRule.source"));
        EXPECT_TRUE(focusReturnsTo(opener)) << focused().dump();
    }
    {
        SCOPED_TRACE("保存手势");
        ASSERT_TRUE(openPage("mouse", "mouse.section.gestures"));
        ASSERT_EQ(controls().press("mouse.section.gestures"), 0);
        const Json opener = pressOpener("mouseGesture.rule.edit");
        ASSERT_TRUE(controls().waitFor("mouseGesture.editor.save", programTimeout));
        ASSERT_EQ(controls().press("mouseGesture.editor.save"), 0);
        ASSERT_TRUE(gone("mouseGesture.editor.save"));
        EXPECT_TRUE(focusReturnsTo(opener)) << focused().dump();
    }
    {
        SCOPED_TRACE("使用配置");
        ASSERT_TRUE(openPage("settings", "config.import"));
        const Json opener = pressOpener("config.import");
        ASSERT_NO_FATAL_FAILURE(chooseInThePanel("imported.json"));
        pressTitled("使用配置");
        ASSERT_TRUE(waitFor([&] { return !controls().findTitled("使用配置").has_value(); }, programTimeout));
        EXPECT_TRUE(focusReturnsTo(opener)) << focused().dump();
    }
}

// Focus set through Accessibility on a control below the fold scrolls it into view, as Tab does,
// and AXScrollToVisible is answered and scrolls: the control stayed out of sight, and the action
// answered −25206.
TEST_F(ScreenReaderFocusE2E, FocusAndScrollToVisibleBringAControlBelowTheFoldIntoView) {
    startProgram();
    // The settings page's last control and its first palette, each out of sight once the page
    // shows the other end.
    const std::string below = "general.updateHistory", above = "appearance.terracotta";
    ASSERT_TRUE(openPage("settings", below));
    const auto window = mainWindow(program);
    ASSERT_TRUE(window);
    const Json &f = (*window)["frame"];
    const QRect shownArea(f[0].get<int>(), f[1].get<int>(), f[2].get<int>(), f[3].get<int>());
    const auto inSight = [&](const std::string &identifier) {
        const auto node = controls().find(identifier);
        return node && shownArea.contains(rectOf(*node));
    };
    ASSERT_FALSE(inSight(below)) << "the control is not below the fold";
    ASSERT_TRUE(inSight(above));

    ASSERT_EQ(controls().setAttribute(below, "AXFocused", true), 0);
    EXPECT_TRUE(waitFor([&] { return inSight(below); }, programTimeout)) << "AXFocused";
    EXPECT_EQ(focused().value("identifier", std::string()), below);

    EXPECT_EQ(controls().perform(above, "AXScrollToVisible"), 0);
    EXPECT_TRUE(waitFor([&] { return inSight(above); }, programTimeout)) << "AXScrollToVisible";
    EXPECT_FALSE(inSight(below));
    EXPECT_EQ(controls().perform(below, "AXScrollToVisible"), 0);
    EXPECT_TRUE(waitFor([&] { return inSight(below); }, programTimeout)) << "AXScrollToVisible";
}
