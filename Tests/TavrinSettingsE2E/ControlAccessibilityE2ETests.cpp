// The program's controls as a screen reader meets them: read through the desktop's Accessibility
// from another process, each the role it stands for with the value it shows.
#include "SettingsWindow.h"

#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;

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

} // namespace
