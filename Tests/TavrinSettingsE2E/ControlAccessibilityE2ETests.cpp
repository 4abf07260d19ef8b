// The program's controls as a screen reader meets them: read through the desktop's Accessibility
// from another process, each the role it stands for with the value it shows.
#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;

class ControlAccessibilityE2E : public SettingsWindow {
protected:
    // What a control reads as: its role and value ("" for none).
    std::string reads(const std::string &identifier) {
        const auto node = controls().find(identifier);
        return node ? node->value("role", std::string()) + " " + controls().value(identifier) : "missing";
    }
    // Waits until the control reads as `wanted`; on failure the last reading is in `seen`.
    bool readsAs(const std::string &identifier, const std::string &wanted, std::string &seen) {
        return waitFor([&] { return (seen = reads(identifier)) == wanted; }, programTimeout);
    }
    // A pop-up picker reads as a pop-up button telling its choice; a press opens its menu (one more
    // window of the program) and Escape closes it again.
    void expectPopUp(const std::string &identifier, const std::string &choice) {
        SCOPED_TRACE(identifier);
        ASSERT_FALSE(choice.empty());
        std::string seen;
        ASSERT_TRUE(readsAs(identifier, "AXPopUpButton " + choice, seen)) << seen;
        const std::size_t before = windows();
        ASSERT_EQ(controls().press(identifier), 0);
        EXPECT_TRUE(waitFor([&] { return windows() == before + 1; }, programTimeout))
            << "the press opened it";
        control({"key", "press", std::to_string(SystemValues::KeyCode::Escape)});
        EXPECT_TRUE(waitFor([&] { return windows() == before; }, programTimeout));
    }
    std::size_t windows() { return controls().tree()["children"].size(); }
    Json menuRows(const std::string &title) {
        return controls().findAll([&](const Json &node) {
            return node.value("role", std::string()) == "AXMenuItem" &&
                   node.value("title", std::string()) == title;
        });
    }
    // Every visible control of that role and title, in tree order.
    Json allTitled(const std::string &role, const std::string &title) {
        return controls().findAll([&](const Json &node) {
            return node.value("role", std::string()) == role && node.value("title", std::string()) == title;
        });
    }
    // The first of them once there is one (null when none comes).
    Json titled(const std::string &role, const std::string &title) {
        Json found;
        waitFor(
            [&] {
                const Json all = allTitled(role, title);
                found = all.empty() ? Json() : all[0];
                return !found.is_null();
            },
            programTimeout);
        return found;
    }
    // Whether the first of them comes to satisfy `holds`.
    bool becomes(const std::string &role, const std::string &title,
                 const std::function<bool(const Json &)> &holds) {
        return waitFor(
            [&] {
                const Json all = allTitled(role, title);
                return !all.empty() && holds(all[0]);
            },
            programTimeout);
    }
    // The control of that role and title pressed through Accessibility: the system's error number.
    int pressControl(const std::string &role, const std::string &title) {
        const Json node = titled(role, title);
        return node.is_null() ? -1 : controls().pressNode(node);
    }
    // How many entries of a part of the document run `action`, at any depth.
    static int running(const Json &part, const std::string &action) {
        int count = part.is_object() && part.value("action", Json()) == action;
        if (part.is_structured())
            for (const auto &child : part)
                count += running(child, action);
        return count;
    }
    // A page of the sidebar, and a section of it when one is named, until `shown` is there.
    bool openSection(const char *module, const char *section, const std::string &shown) {
        if (!openPage(module, section ? section : shown))
            return false;
        return !section || (controls().press(section) == 0 && controls().waitFor(shown, programTimeout));
    }
};

// Every kind of control the settings window and the status menu share, read as a screen reader
// would: the status menu's rows are menu items whose value is their check mark, each pop-up picker
// is a pressable pop-up button telling its choice, each slider tells the value it shows (not a
// position of its groove), and exactly one palette choice reads "已选择".
TEST_F(ControlAccessibilityE2E, MenuRowsPickersSlidersAndPaletteChoicesReadAsTheyShow) {
    startProgram();

    // The status menu: the modules' rows checked as they are switched (the trackpad is off at first).
    control({"statusbar", "click", "0", "left"});
    struct Row {
        const char *title;
        int checked;
    };
    for (const Row row : {Row{"键盘", 1}, Row{"鼠标", 1}, Row{"触控板", 0}, Row{"打开 Tavrin", 0}}) {
        SCOPED_TRACE(row.title);
        Json found;
        ASSERT_TRUE(waitFor([&] { return !(found = menuRows(row.title)).empty(); }, programTimeout))
            << "a menu item titled " << row.title;
        EXPECT_EQ(found[0].value("value", Json()), Json(row.checked));
    }
    control({"key", "press", std::to_string(SystemValues::KeyCode::Escape)});
    ASSERT_TRUE(waitFor([&] { return menuRows("打开 Tavrin").empty(); }, programTimeout));

    // Sliders, by the value each shows.
    struct Slider {
        const char *module, *section, *identifier, *value;
    };
    const std::vector<Slider> sliders = {
        {"mouse", nullptr, "scroll.speed", "1"},
        {"mouse", nullptr, "scroll.softness", "0.75"},
        {"mouse", "mouse.section.gestures", "mouseGesture.distance", "28"},
        {"trackpad", "trackpad.page.settings", "trackpad.threshold", "0.13"}};
    for (const auto &slider : sliders) {
        SCOPED_TRACE(slider.identifier);
        ASSERT_TRUE(openSection(slider.module, slider.section, slider.identifier));
        std::string seen;
        EXPECT_TRUE(readsAs(slider.identifier, std::string("AXSlider ") + slider.value, seen)) << seen;
    }

    // Pop-up pickers: on the trackpad page and in the three editors (nullptr: whatever the picker
    // shows, as long as it tells it).
    struct Editor {
        const char *module, *section, *pagePicker, *add, *shown;
        std::vector<std::pair<const char *, const char *>> pickers;
    };
    const std::vector<Editor> editors = {
        {"trackpad",
         "trackpad.page.mappings",
         "trackpad.scope",
         "trackpad.addMapping",
         "mappingEditor.save",
         {{"mappingEditor.fingers", nullptr},
          {"mappingEditor.motion", nullptr},
          {"mappingEditor.action", "鼠标中键"}}},
        {"mouse",
         "mouse.section.gestures",
         nullptr,
         "mouseGesture.add",
         "mouseGesture.editor.save",
         {{"mouseGesture.editor.scope", "所有应用"}, {"mouseGesture.editor.action", nullptr}}},
        {"keyboard",
         nullptr,
         nullptr,
         "keyboard.addRule",
         "keyboardRule.scope",
         {{"keyboardRule.scope", "所有应用"}, {"keyboardRule.action", nullptr}}},
    };
    for (const auto &editor : editors) {
        SCOPED_TRACE(editor.add);
        ASSERT_TRUE(openSection(editor.module, editor.section, editor.add));
        if (editor.pagePicker)
            expectPopUp(editor.pagePicker, "所有应用");
        ASSERT_EQ(controls().press(editor.add), 0);
        ASSERT_TRUE(controls().waitFor(editor.shown, programTimeout));
        for (const auto &[picker, choice] : editor.pickers)
            expectPopUp(picker, choice ? choice : controls().value(picker));
        pressTitled("取消");
        EXPECT_TRUE(waitFor([&] { return !controls().find(editor.shown).has_value(); }, programTimeout));
    }

    // The palette choices: exactly one is chosen, and it is the stored one.
    ASSERT_TRUE(openPage("settings", "appearance.terracotta"));
    Json values = Json::object();
    for (const char *palette : {"terracotta", "coral", "amber", "forest", "ocean", "violet"})
        values[palette] = controls().value(std::string("appearance.") + palette);
    EXPECT_EQ(values, Json({{"terracotta", "已选择"},
                            {"coral", "未选择"},
                            {"amber", "未选择"},
                            {"forest", "未选择"},
                            {"ocean", "未选择"},
                            {"violet", "未选择"}}));
}

// What a screen reader meets in a sheet and an alert: the rule sheet's header glyph is no stop of
// its own (it read "⌘" before the title), the field of "打开网址 / 文件 / 文件夹" is titled by the
// action it serves, not by its example, and an alert is a window titled by its message with no
// element that reads nothing (it read an untitled window and an empty text first).
TEST_F(ControlAccessibilityE2E, TheSheetsGlyphTheResourceFieldAndAnAlertReadAsWhatTheyAre) {
    startProgram();
    ASSERT_TRUE(controls().waitFor("keyboard.addRule", programTimeout));
    ASSERT_EQ(controls().press("keyboard.addRule"), 0);
    ASSERT_TRUE(controls().waitFor("keyboardRule.action", programTimeout));
    EXPECT_TRUE(allTitled("AXStaticText", "⌘").empty()) << "the header's glyph";
    const std::string resourceAction = "打开网址 / 文件 / 文件夹";
    ASSERT_EQ(controls().press("keyboardRule.action"), 0);
    ASSERT_EQ(pressControl("AXMenuItem", resourceAction), 0);
    ASSERT_TRUE(controls().waitFor("actionParameters.resource", programTimeout));
    EXPECT_EQ(reads("actionParameters.resource"), "AXTextField ");
    EXPECT_EQ(controls().title("actionParameters.resource"), resourceAction);
    pressTitled("取消");
    ASSERT_TRUE(waitFor([&] { return !controls().find("keyboardRule.action"); }, programTimeout));

    // The removal alert of an application scope, shown as a person meets it.
    ASSERT_NO_FATAL_FAILURE(askToRemoveTheFinderScope());
    // Every element below a window, at any depth.
    const std::function<void(const Json &, std::vector<Json> &)> below = [&](const Json &node,
                                                                             std::vector<Json> &all) {
        for (const auto &child : node.value("children", Json::array())) {
            all.push_back(child);
            below(child, all);
        }
    };
    Json alert;
    std::vector<Json> inside;
    ASSERT_TRUE(waitFor(
        [&] {
            const Json windows = controls().tree()["children"];
            for (const auto &window : windows) {
                std::vector<Json> all;
                below(window, all);
                if (std::ranges::any_of(all, [](const Json &n) {
                        return n.value("role", "") == "AXButton" && n.value("title", "") == "移除";
                    })) {
                    alert = window;
                    inside = std::move(all);
                }
            }
            return !alert.is_null();
        },
        programTimeout))
        << "the alert is on screen";
    EXPECT_EQ(alert.value("role", ""), "AXWindow");
    const std::string title = alert.value("title", "");
    EXPECT_FALSE(title.empty()) << alert.dump().substr(0, 400);
    bool titleShown = false;
    for (const auto &text : inside) {
        if (text.value("role", "") != "AXStaticText")
            continue;
        titleShown |= text.value("title", "") == title;
        EXPECT_FALSE(text.value("title", "").empty() && text.value("value", Json("")) == "")
            << "a text that reads nothing: " << text.dump();
    }
    EXPECT_TRUE(titleShown) << "titled by its message: " << title;
    control({"key", "press", std::to_string(KeyCode::Escape)});
    EXPECT_TRUE(waitFor([&] { return !controls().findTitled("移除").has_value(); }, programTimeout));
}

} // namespace

// Every task of the window with nothing but what a screen reader hears (titles, roles, values) and
// keys: the five pages by their rows' titles, each row then the one read selected (with the
// keyboard page's chosen scope, 所有应用, in its own column); "窗口右半屏"
// chosen in the action list of each of the three editors and saved with the editor's own button,
// reaching the stored rule; a switch and a segment turned and read back as what they are.
TEST_F(ControlAccessibilityE2E, EveryTaskIsDoneByTitlesAndKeysAlone) {
    startProgram();
    const auto selectedRows = [&] {
        std::vector<std::string> titles;
        for (const auto &node : controls().findAll([](const Json &n) {
                 return n.value("selected", false) && n.value("role", "") == "AXButton";
             }))
            titles.push_back(node.value("role", std::string()) + " " + node.value("title", std::string()));
        std::sort(titles.begin(), titles.end());
        return titles;
    };
    for (const std::string page : {"键盘", "鼠标", "触控板", "输入测试", "设置"}) {
        SCOPED_TRACE(page);
        ASSERT_EQ(pressControl("AXButton", page), 0);
        std::vector<std::string> wanted{"AXButton " + page};
        if (page == "键盘")
            wanted.push_back("AXButton 所有应用");
        std::sort(wanted.begin(), wanted.end());
        std::vector<std::string> seen;
        EXPECT_TRUE(waitFor([&] { return (seen = selectedRows()) == wanted; }, programTimeout))
            << ::testing::PrintToString(seen);
    }

    // A switch: a check box of the switch subrole, its state its value.
    ASSERT_EQ(pressControl("AXButton", "鼠标"), 0);
    const Json reverse = titled("AXCheckBox", "反转垂直滚动方向");
    ASSERT_FALSE(reverse.is_null());
    EXPECT_EQ(reverse.value("subrole", Json()), "AXSwitch");
    EXPECT_EQ(reverse.value("value", Json()), 0);
    ASSERT_EQ(controls().pressNode(reverse), 0);
    EXPECT_TRUE(becomes("AXCheckBox", "反转垂直滚动方向",
                        [](const Json &n) { return n.value("value", Json()) == 1; }));
    EXPECT_TRUE(waitFor([&] { return document()["input"].value("reverseVertical", false); }, programTimeout));

    // The three editors: each opened from its page, "窗口右半屏" chosen in its action list and saved.
    struct Editor {
        const char *page, *section, *open, *save, *part;
    };
    const std::vector<Editor> editors = {{"键盘", nullptr, "添加映射", "保存规则", "keyboard"},
                                         {"鼠标", "鼠标手势", "编辑", "保存手势", "mouseGestures"},
                                         {"触控板", "手势映射", "添加映射", "保存映射", "trackpad"}};
    for (const auto &editor : editors) {
        SCOPED_TRACE(editor.part);
        ASSERT_EQ(pressControl("AXButton", editor.page), 0);
        if (editor.section) {
            ASSERT_EQ(pressControl("AXRadioButton", editor.section), 0);
        }
        ASSERT_EQ(pressControl("AXButton", editor.open), 0);
        ASSERT_FALSE(titled("AXButton", editor.save).is_null()) << "the editor opens";
        const int before = running(document()[editor.part], "rightHalf");

        ASSERT_EQ(pressControl("AXPopUpButton", "执行动作"), 0);
        const Json rightHalf = titled("AXMenuItem", "窗口右半屏");
        ASSERT_FALSE(rightHalf.is_null()) << "the open list's row";
        ASSERT_EQ(controls().pressNode(rightHalf), 0);
        EXPECT_TRUE(becomes("AXPopUpButton", "执行动作",
                            [](const Json &n) { return n.value("value", Json()) == "窗口右半屏"; }));
        EXPECT_TRUE(allTitled("AXMenuItem", "窗口右半屏").empty()) << "the choice closed the list";

        if (std::string(editor.part) == "keyboard") {
            // A new rule is triggered by a recorded shortcut, here pressed twice.
            ASSERT_EQ(pressControl("AXRadioButton", "连按两次"), 0);
            EXPECT_TRUE(becomes("AXRadioButton", "连按两次", [](const Json &n) {
                return n.value("selected", false) && n.value("value", Json()) == 1;
            }));
            EXPECT_FALSE(titled("AXRadioButton", "按一次").value("selected", true));
            ASSERT_EQ(pressControl("AXButton", "录制按下的快捷键"), 0);
            pressWith({KeyCode::Control, KeyCode::Option, KeyCode::Command}, KeyCode::J);
        } else if (std::string(editor.part) == "trackpad") {
            // With ⌘ held, a gesture no stored mapping has: a toggle, read as a check box.
            ASSERT_EQ(pressControl("AXCheckBox", "⌘"), 0);
            EXPECT_TRUE(becomes("AXCheckBox", "⌘", [](const Json &n) {
                return n.value("subrole", Json()) == "AXToggle" && n.value("value", Json()) == 1;
            }));
        }
        ASSERT_TRUE(
            becomes("AXButton", editor.save, [](const Json &n) { return n.value("enabled", false); }));
        ASSERT_EQ(pressControl("AXButton", editor.save), 0);
        EXPECT_TRUE(waitFor([&] { return running(document()[editor.part], "rightHalf") == before + 1; },
                            programTimeout))
            << document()[editor.part].dump();
        EXPECT_TRUE(waitFor([&] { return allTitled("AXButton", editor.save).empty(); }, programTimeout))
            << "the editor closed";
    }
    bool doublePress = false;
    for (const auto &rule : document()["keyboard"].value("rules", Json::array()))
        doublePress |= rule.value("action", "") == "rightHalf" && rule.value("trigger", "") == "doublePress";
    EXPECT_TRUE(doublePress) << document()["keyboard"].dump();
}

// Each kind of control of the window read from another process: its role, title and value, and
// what it answers to the press or write a screen reader would make; no text anywhere in the
// window's tree, on any page, carries markup.
TEST_F(ControlAccessibilityE2E, EachControlKindReadsAsWhatItIsAndNoTextCarriesMarkup) {
    startProgram();
    struct Reading {
        const char *kind, *identifier, *role, *subrole, *title;
        Json value;
    };
    const auto expectReads = [&](const Reading &r) {
        SCOPED_TRACE(r.kind);
        ASSERT_TRUE(controls().waitFor(r.identifier, programTimeout)) << r.identifier;
        const Json node = *controls().find(r.identifier);
        EXPECT_EQ(node.value("role", Json()), r.role);
        EXPECT_EQ(node.value("subrole", Json()), r.subrole ? Json(r.subrole) : Json());
        EXPECT_EQ(node.value("title", Json()), r.title);
        EXPECT_EQ(node.value("value", Json()), r.value);
    };
    constexpr int unsupportedAction = -25206, unsupportedAttribute = -25205, illegalArgument = -25201;

    // A sidebar row: a button titled as shown, its subtitle its description, the current one selected.
    expectReads({"row", "sidebar.mouse", "AXButton", nullptr, "鼠标", Json()});
    EXPECT_EQ(controls().find("sidebar.mouse")->value("description", Json()), "Mouse");
    EXPECT_TRUE(controls().find("sidebar.keyboard")->value("selected", false));
    EXPECT_FALSE(controls().find("sidebar.mouse")->value("selected", true));
    ASSERT_EQ(controls().press("sidebar.mouse"), 0);
    EXPECT_TRUE(
        controls().waitUntil("sidebar.mouse", [](const Json &n) { return n.value("selected", false); }));

    // A switch, a segment and a slider of the mouse page.
    expectReads({"switch", "scroll.reverseVertical", "AXCheckBox", "AXSwitch", "反转垂直滚动方向", 0});
    ASSERT_EQ(controls().press("scroll.reverseVertical"), 0);
    EXPECT_TRUE(
        controls().waitUntil("scroll.reverseVertical", [](const Json &n) { return n["value"] == 1; }));
    ASSERT_EQ(controls().press("scroll.reverseVertical"), 0);
    EXPECT_TRUE(
        controls().waitUntil("scroll.reverseVertical", [](const Json &n) { return n["value"] == 0; }));
    expectReads({"segment", "mouse.section.scroll", "AXRadioButton", nullptr, "滚动设置", 1});
    EXPECT_TRUE(controls().find("mouse.section.scroll")->value("selected", false));
    const Json group = titled("AXRadioGroup", "鼠标设置");
    EXPECT_FALSE(group.is_null()) << "the segments stand in a radio group";
    expectReads({"slider", "scroll.speed", "AXSlider", nullptr, "滚动速度", 1});
    EXPECT_EQ(controls().attribute(*controls().find("scroll.speed"), "AXMaxValue"), 3);
    EXPECT_EQ(controls().setValue("scroll.speed", "快"), illegalArgument);
    EXPECT_EQ(controls().setValue("scroll.speed", 3.5), illegalArgument);
    EXPECT_EQ(controls().press("scroll.speed"), unsupportedAction);

    // The keyboard rule editor: the action picker and its open list, the trigger's segments, the note.
    ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
    ASSERT_EQ(controls().press("keyboard.addRule"), 0);
    ASSERT_TRUE(controls().waitFor("keyboardRule.action", programTimeout));
    const std::string chosen = controls().value("keyboardRule.action");
    expectReads({"picker", "keyboardRule.action", "AXPopUpButton", nullptr, "执行动作", chosen});
    ASSERT_EQ(controls().press("keyboardRule.action"), 0);
    Json menu;
    ASSERT_TRUE(waitFor(
        [&] {
            const Json windows = controls().tree()["children"];
            for (const auto &window : windows)
                if (window.value("role", "") == "AXMenu")
                    menu = window;
            return !menu.is_null();
        },
        programTimeout))
        << "the open list's window is the menu of its rows";
    int items = 0, headings = 0;
    std::vector<std::string> marked, highlighted;
    for (const auto &row : menu["children"]) {
        const std::string role = row.value("role", ""), title = row.value("title", "");
        items += role == "AXMenuItem";
        headings += role == "AXHeading";
        if (row.value("value", Json()) == 1)
            marked.push_back(title);
        if (row.value("selected", false))
            highlighted.push_back(title);
        if (role == "AXHeading") {
            EXPECT_FALSE(row.value("enabled", true)) << title;
            EXPECT_EQ(controls().pressNode(row), unsupportedAction) << title;
        }
    }
    EXPECT_EQ(items, 41);
    EXPECT_EQ(headings, 5);
    EXPECT_EQ(marked, std::vector<std::string>{chosen});
    EXPECT_EQ(highlighted, std::vector<std::string>{chosen}) << "the list opens highlighting the choice";
    EXPECT_EQ(controls().attribute(titled("AXMenuItem", chosen), "AXMenuItemMarkChar"), "✓");
    control({"key", "press", std::to_string(KeyCode::DownArrow)});
    EXPECT_TRUE(waitFor(
        [&] {
            const Json now = controls().findAll([](const Json &n) {
                return n.value("selected", false) && n.value("role", "") == "AXMenuItem";
            });
            return now.size() == 1 && now[0].value("title", "") != chosen;
        },
        programTimeout))
        << "the keyboard's highlight is the selected row";
    control({"key", "press", std::to_string(KeyCode::Escape)});
    ASSERT_TRUE(waitFor([&] { return allTitled("AXMenuItem", chosen).empty(); }, programTimeout));
    EXPECT_EQ(controls().value("keyboardRule.action"), chosen) << "a highlight chooses nothing";
    expectReads({"segment", "keyboardRule.doublePress", "AXRadioButton", nullptr, "连按两次", 0});
    EXPECT_FALSE(titled("AXRadioGroup", "触发方式").is_null());
    ASSERT_EQ(controls().press("keyboardRule.doublePress"), 0);
    EXPECT_TRUE(controls().waitUntil("keyboardRule.doublePress", [](const Json &n) {
        return n.value("selected", false) && n["value"] == 1;
    }));
    // An empty note reads "", as an empty one-line field does, not "no value".
    expectReads({"note", "keyboardRule.note", "AXTextArea", nullptr, "备注 · 用途与适用条件", ""});
    EXPECT_EQ(controls().press("keyboardRule.note"), unsupportedAction);
    EXPECT_EQ(controls().setValue("keyboardRule.note", "改"), 0) << "typed into, as a screen reader types";
    EXPECT_TRUE(controls().waitUntil("keyboardRule.note", [](const Json &n) { return n["value"] == "改"; }));
    EXPECT_EQ(controls().setValue("keyboardRule.title", "改"), unsupportedAttribute) << "a static text";
    // The sheet is titled as its header reads, the name field by its label, not by its example.
    const Json sheetTitled = controls().findAll([](const Json &n) {
        return n.value("title", "") == "新建快捷键" && n.value("role", "") != "AXStaticText";
    });
    ASSERT_EQ(sheetTitled.size(), 1u) << sheetTitled.dump().substr(0, 300);
    EXPECT_THAT(sheetTitled[0].value("role", ""), ::testing::AnyOf("AXSheet", "AXWindow"));
    expectReads({"name", "keyboardRule.name", "AXTextField", nullptr, "规则名称", ""});
    pressTitled("取消");
    ASSERT_TRUE(waitFor([&] { return !controls().find("keyboardRule.action"); }, programTimeout));

    // The status menu: a menu whose children are its rows.
    control({"statusbar", "click", "0", "left"});
    Json statusMenu;
    ASSERT_TRUE(waitFor(
        [&] {
            const Json menus =
                controls().findAll([](const Json &n) { return n.value("role", "") == "AXMenu"; });
            statusMenu = menus.empty() ? Json() : menus[0];
            return !allTitled("AXMenuItem", "打开 Tavrin").empty() && !statusMenu.is_null();
        },
        programTimeout));
    ASSERT_EQ(pressControl("AXMenuItem", "打开 Tavrin"), 0);
    EXPECT_TRUE(waitFor([&] { return allTitled("AXMenuItem", "打开 Tavrin").empty(); }, programTimeout));

    // A scope row: a button titled with its scope, its count told with its meaning, the chosen row
    // selected; a disclosure: a disclosure triangle, its value whether it is open.
    ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
    const Json everyApp = titled("AXButton", "所有应用");
    ASSERT_FALSE(everyApp.is_null());
    EXPECT_TRUE(everyApp.value("selected", false));
    EXPECT_TRUE(everyApp.value("description", std::string()).ends_with(" 条规则")) << everyApp.dump();
    EXPECT_EQ(everyApp.value("value", Json()), Json());
    ASSERT_TRUE(openPage("settings", "config.note"));
    expectReads({"disclosure", "config.note", "AXDisclosureTriangle", nullptr, "用 AI 编辑配置", 0});
    ASSERT_EQ(controls().press("config.note"), 0);
    EXPECT_TRUE(controls().waitUntil("config.note", [](const Json &n) { return n["value"] == 1; }));

    // No markup in any text of any page or section, and no text that reads nothing or only a
    // glyph that decorates.
    const auto markup = [&] {
        return controls().findAll([](const Json &n) {
            for (const char *field : {"title", "description", "value"})
                if (n.contains(field) && n[field].is_string() &&
                    n[field].get<std::string>().find('<') != std::string::npos)
                    return true;
            if (n.value("role", "") != "AXStaticText")
                return false;
            for (const char *field : {"title", "value"}) {
                const std::string read =
                    n.contains(field) && n[field].is_string() ? n[field].get<std::string>() : "";
                for (const std::string decoration : {"⌨", "◉", "☝", "∿", "⚙", "❏", "✥", "➶", "ⓘ", "✦", "⚠"})
                    if (read == decoration || read.starts_with(decoration + "  "))
                        return true;
            }
            return n.value("title", std::string()).empty() && n.value("value", std::string()).empty();
        });
    };
    struct Place {
        const char *page, *section, *shown;
    };
    for (const Place place :
         {Place{"keyboard", nullptr, "keyboard.addRule"}, Place{"mouse", nullptr, "scroll.speed"},
          Place{"mouse", "mouse.section.gestures", "mouseGesture.add"},
          Place{"trackpad", nullptr, "trackpad.page.mappings"},
          Place{"trackpad", "trackpad.page.recognition", "trackpad.page.recognition"},
          Place{"trackpad", "trackpad.page.settings", "trackpad.threshold"},
          Place{"inputTest", nullptr, "fn.start"}, Place{"settings", nullptr, "config.folder"}}) {
        SCOPED_TRACE(std::string(place.page) + (place.section ? std::string(" ") + place.section : ""));
        ASSERT_TRUE(openSection(place.page, place.section, place.shown));
        const Json found = markup();
        EXPECT_TRUE(found.empty()) << found.dump();
    }

    // The canvases and the examples' popover are named.
    ASSERT_TRUE(openSection("mouse", "mouse.section.gestures", "mouseGesture.practice"));
    ASSERT_EQ(controls().press("mouseGesture.practice"), 0);
    ASSERT_TRUE(controls().waitFor("mouseGesture.practice.canvas", programTimeout));
    EXPECT_EQ(controls().title("mouseGesture.practice.canvas"), "轨迹练习区");
    ASSERT_EQ(controls().press("mouseGesture.examples"), 0);
    ASSERT_TRUE(controls().waitFor("mouseGesture.examples.popover", programTimeout));
    EXPECT_EQ(controls().title("mouseGesture.examples.popover"), "内置轨迹示例");
    control({"key", "press", std::to_string(KeyCode::Escape)});
    ASSERT_TRUE(waitFor([&] { return !controls().find("mouseGesture.examples.popover"); }, programTimeout));
    ASSERT_EQ(controls().press("mouseGesture.practice.close"), 0);
    ASSERT_TRUE(openSection("trackpad", "trackpad.page.recognition", "trackpad.canvas"));
    EXPECT_EQ(controls().title("trackpad.canvas"), "触控点预览");
}

// From the keyboard the speed moves by one step of the text beside it, so each press shows; through
// Accessibility it takes a value in its range and steps as the keys do, each change saved.
TEST_F(ControlAccessibilityE2E, TheSpeedStepsATenthPerArrowKeyAndTakesAValueSetThroughAccessibility) {
    startProgram();
    ASSERT_TRUE(openPage("mouse", "scroll.speed"));
    const auto shown = [&] { return controls().value("scroll.speedValue"); };
    const auto stored = [&] { return document()["input"].value("speed", 0.0); };
    const auto reading = [&] { return controls().find("scroll.speed")->value("value", 0.0); };
    const auto textOf = [](double speed) {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f×", speed);
        return std::string(text);
    };
    // A click gives the slider the keyboard (it may also move it a page toward the click).
    ASSERT_TRUE(clickOn("scroll.speed"));
    double speed = 0;
    ASSERT_TRUE(waitFor([&] { return std::abs((speed = reading()) - stored()) < 1e-6 || speed == 1.0; },
                        programTimeout));
    for (const int key :
         {KeyCode::RightArrow, KeyCode::RightArrow, KeyCode::LeftArrow, KeyCode::RightArrow}) {
        const std::string before = shown();
        const double wanted = speed + (key == KeyCode::RightArrow ? 0.1 : -0.1);
        control({"key", "press", std::to_string(key)});
        EXPECT_TRUE(waitFor([&] { return std::abs(reading() - wanted) < 1e-6; }, programTimeout))
            << reading();
        speed = reading();
        EXPECT_EQ(shown(), textOf(speed));
        EXPECT_NE(shown(), before) << "the text changes at every press";
        EXPECT_TRUE(waitFor([&] { return std::abs(stored() - speed) < 1e-6; }, programTimeout)) << stored();
    }

    // Ten arrows from 1.0 store 2.0 itself, a page moves three tenths, and a written value is stored
    // as given: what the document holds and the screen reader reads are the numbers a person means.
    ASSERT_EQ(controls().setValue("scroll.speed", 1.0), 0);
    ASSERT_TRUE(waitFor([&] { return stored() == 1.0; }, programTimeout)) << stored();
    for (int press = 0; press < 10; ++press)
        control({"key", "press", std::to_string(KeyCode::RightArrow)});
    EXPECT_TRUE(waitFor([&] { return stored() == 2.0 && reading() == 2.0; }, programTimeout)) << stored();
    control({"key", "press", std::to_string(KeyCode::PageUp)});
    EXPECT_TRUE(waitFor([&] { return stored() == 2.3; }, programTimeout)) << stored();
    for (const double written : {1.5, 0.2, 2.5}) {
        ASSERT_EQ(controls().setValue("scroll.speed", written), 0);
        EXPECT_TRUE(waitFor([&] { return stored() == written && reading() == written; }, programTimeout))
            << written << " stored as " << stored();
    }
    EXPECT_TRUE(waitFor([&] { return std::abs(stored() - 2.5) < 1e-6; }, programTimeout)) << stored();
    EXPECT_EQ(shown(), "2.5×");
    ASSERT_EQ(controls().perform("scroll.speed", "AXIncrement"), 0);
    EXPECT_TRUE(waitFor([&] { return std::abs(stored() - 2.6) < 1e-6; }, programTimeout)) << stored();
    EXPECT_EQ(shown(), "2.6×");
    ASSERT_EQ(controls().perform("scroll.speed", "AXDecrement"), 0);
    ASSERT_EQ(controls().perform("scroll.speed", "AXDecrement"), 0);
    EXPECT_TRUE(waitFor([&] { return std::abs(stored() - 2.4) < 1e-6; }, programTimeout)) << stored();
    EXPECT_EQ(controls().setValue("scroll.speed", 0.1), -25201);
    EXPECT_NEAR(stored(), 2.4, 1e-6);
}
