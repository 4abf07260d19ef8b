// The section switches pressed through Accessibility, as a screen reader presses them: the pressed
// switch holds the keyboard focus afterwards, wherever the focus was before, and Tab goes on from
// it into the section it shows (after the controls beside it), never back to the sidebar.
#include "SettingsWindow.h"

#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <string>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace SectionSwitchPressE2ETests {

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;

class SectionSwitchPressE2E : public SettingsWindow {
protected:
    // The focused control as a screen reader hears it: "role title" ("none" while nothing has it).
    std::string heard() {
        const auto focus = controls().focusedControl();
        return focus ? focus->value("role", std::string("?")) + " " + focus->value("title", std::string())
                     : std::string("none");
    }

    // Presses the switch with the focus first on `focusFirst`, and checks the focus: on the switch
    // after the press, then, Tab by Tab, inside what the switch shows (never the sidebar).
    void pressAndTab(const std::string &focusFirst, const std::string &identifier, const std::string &title) {
        SCOPED_TRACE(identifier + " pressed with the focus on " + focusFirst);
        const auto first = controls().find(focusFirst);
        ASSERT_TRUE(first) << focusFirst;
        ASSERT_EQ(controls().setOnNode(*first, "AXFocused", true), 0);
        ASSERT_TRUE(waitFor(
            [&] { return controls().focused().value_or(Json()).value("identifier", "") == focusFirst; },
            programTimeout));
        ASSERT_EQ(controls().press(identifier), 0);
        std::string seen;
        EXPECT_TRUE(waitFor([&] { return (seen = heard()) == "AXRadioButton " + title; }, programTimeout))
            << "the focus after the press: " << seen;
        const auto pressed = controls().find(identifier);
        ASSERT_TRUE(pressed);
        const QRect from = rectOf(*pressed);
        // The row of the switch goes first, left to right (the trackpad page's 应用 picker and its
        // add menu stand beside its switch), then the section below it.
        Json next = *pressed;
        for (int tab = 0; tab < 4 && rectOf(next).top() <= from.bottom(); ++tab) {
            const std::string before = next.value("element", "");
            control({"key", "press", std::to_string(KeyCode::Tab)});
            ASSERT_TRUE(waitFor(
                [&] {
                    next = controls().focused().value_or(Json());
                    return next.contains("frame") && next.value("element", "") != before;
                },
                programTimeout))
                << "Tab left the focus on " << before;
            ASSERT_FALSE(next.value("identifier", "").starts_with("sidebar.")) << next.dump();
            const QRect at = rectOf(next);
            ASSERT_TRUE(at.top() > from.bottom() || (at.bottom() >= from.top() && at.left() >= from.right()))
                << "Tab went back to " << next.dump();
        }
        EXPECT_GT(rectOf(next).top(), from.bottom()) << "Tab never went into the section: " << next.dump();
    }
};

TEST_F(SectionSwitchPressE2E, APressedSwitchTakesTheFocusAndTabGoesIntoItsSection) {
    startProgram();
    ASSERT_TRUE(openPage("mouse", "mouse.section.scroll"));
    pressAndTab("sidebar.mouse", "mouse.section.gestures", "鼠标手势");
    ASSERT_TRUE(controls().waitFor("mouseGesture.add", programTimeout));
    pressAndTab("mouseGesture.add", "mouse.section.scroll", "滚动设置");

    ASSERT_TRUE(openPage("trackpad", "trackpad.page.mappings"));
    pressAndTab("sidebar.trackpad", "trackpad.page.recognition", "手势识别");
    ASSERT_TRUE(controls().waitFor("trackpad.canvas", programTimeout));
    pressAndTab("sidebar.trackpad", "trackpad.page.settings", "灵敏度与设备");
    ASSERT_TRUE(controls().waitFor("trackpad.threshold", programTimeout));
    pressAndTab("trackpad.threshold", "trackpad.page.mappings", "手势映射");

    ASSERT_TRUE(openPage("keyboard", "keyboard.addRule"));
    ASSERT_EQ(controls().press("keyboard.addRule"), 0);
    ASSERT_TRUE(controls().waitFor("keyboardRule.singlePress", programTimeout));
    pressAndTab("keyboardRule.name", "keyboardRule.doublePress", "连按两次");
    ASSERT_TRUE(controls().waitFor("keyboardRule.triggerNote", programTimeout));
    pressAndTab("keyboardRule.name", "keyboardRule.singlePress", "按一次");
    control({"key", "press", std::to_string(KeyCode::Escape)});
    EXPECT_TRUE(waitFor([&] { return !controls().find("keyboardRule.singlePress"); }, programTimeout));
}

} // namespace

} // namespace SectionSwitchPressE2ETests
