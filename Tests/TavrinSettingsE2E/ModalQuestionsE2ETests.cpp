// The program's questions (its alerts and its file panels) are modal to everything a person can
// reach it by, as the platform's modal panels are: presses behind a question through Accessibility,
// keys meant for the window behind it, the menu bar's menus (Control-F2) and the status menu
// (Control-F8) change nothing, and the focus stays in the question. A menu item that would act
// behind it reads disabled; the Edit menu's items follow the focused field of the question.
#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Quenlar/ConfigurationDocument.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;

class ModalQuestionsE2E : public SettingsWindow {
protected:
    void key(int code) { control({"key", "press", std::to_string(code)}); }
    Json focus() { return controls().focusedControl().value_or(Json::object()); }
    std::string focusRead() {
        const Json f = focus();
        return f.value("role", std::string("none")) + " " + f.value("title", std::string());
    }
    Json titled(const std::string &role, const std::string &title) {
        return controls().findAll([&](const Json &n) {
            return n.value("role", std::string()) == role && n.value("title", std::string()) == title;
        });
    }
    bool shows(const std::string &role, const std::string &title) {
        return waitFor([&] { return !titled(role, title).empty(); }, programTimeout);
    }
    bool gone(const std::string &role, const std::string &title) {
        return waitFor([&] { return titled(role, title).empty(); }, programTimeout);
    }
    bool pressIn(const std::string &role, const std::string &title) {
        return shows(role, title) && controls().pressNode(titled(role, title)[0]) == 0;
    }
    // The items of the open menus that bear these titles, in that order, each "1" when it reads
    // enabled and "0" when not ("-" where no such item shows).
    std::string enabledItems(const std::vector<std::string> &titles) {
        std::string read;
        for (const auto &title : titles) {
            const Json found = titled("AXMenuItem", title);
            read += found.empty() ? "-" : found[0].value("enabled", false) ? "1" : "0";
        }
        return read;
    }
    bool menuOpen() {
        return !controls()
                    .findAll([](const Json &n) { return n.value("role", std::string()) == "AXMenuItem"; })
                    .empty();
    }
    std::size_t programWindows() {
        std::size_t count = 0;
        for (const auto &window : control({"window", "list"}))
            count += window["ownerPid"] == program && window["visible"] == true;
        return count;
    }
    // The switches the status menu flips, as the saved document holds them.
    std::string switches() {
        const Json input = document().value("input", Json::object());
        return input.value("enabled", Json()).dump() + input.value("keyboardEnabled", Json()).dump();
    }

    static inline const std::vector<std::string> editItems{"撤销", "重做", "剪切", "复制", "粘贴", "全选"};
    static inline const std::vector<std::string> applicationItems{"设置…", "检查更新…", "退出 Tavrin"};
    static inline const std::vector<std::string> statusItems{"打开 Tavrin", "暂停 / 恢复映射", "键盘",
                                                             "检查更新…"};
};

// Each of the program's questions, asked as a person meets it: nothing behind it acts by
// Accessibility, by ⌘W, by the menu bar's menus or by the status menu, whose items read disabled
// (the Edit menu's as its focused control can do: the save panel's name, selected, or a button);
// the focus stays in the question throughout, and once it is answered the menus act again.
TEST_F(ModalQuestionsE2E, NothingBehindAQuestionActsAndTheFocusStaysInIt) {
    struct Question {
        const char *name;
        std::function<void()> ask;
        std::string shows;   // a button only the question has
        std::string focused; // where the question puts the focus
        std::string editItems;
    };
    const Question questions[] = {
        {"the export panel",
         [&] {
             ASSERT_TRUE(openPage("settings", "config.export"));
             ASSERT_EQ(controls().press("config.export"), 0);
         },
         "存储", "AXTextField 存储为", "001111"},
        {"替换当前配置？",
         [&] {
             ASSERT_TRUE(openPage("settings", "config.import"));
             ASSERT_EQ(controls().press("config.import"), 0);
             ASSERT_TRUE(pressIn("AXRow", "other.json"));
             ASSERT_TRUE(pressIn("AXButton", "打开"));
         },
         "使用配置", "AXButton 使用配置", "000000"},
        {"移除此应用？",
         [&] {
             ASSERT_TRUE(openPage("keyboard", "scopes.add"));
             ASSERT_NO_FATAL_FAILURE(askToRemoveTheFinderScope());
         },
         "移除", "AXButton 取消", "000000"},
    };
    Quenlar::ConfigurationDocument other;
    other.input.reverseVertical = true;
    Base::Files::writeAtomically(home() / "other.json", other.encoded());
    startProgram();
    control({"panel", "mode", "interactive"});
    const std::string switchesBefore = switches();
    for (const auto &question : questions) {
        SCOPED_TRACE(question.name);
        const auto windows = programWindows();
        ASSERT_NO_FATAL_FAILURE(question.ask());
        ASSERT_TRUE(shows("AXButton", question.shows)) << controls().tree().dump();
        ASSERT_TRUE(waitFor([&] { return programWindows() == windows + 1; }, programTimeout));
        const std::string &asked = question.focused;
        ASSERT_TRUE(waitFor([&] { return focusRead() == asked; }, programTimeout)) << focusRead();

        // Accessibility: a control behind answers as a disabled one does, and nothing moves.
        for (const char *behind : {"header.masterSwitch", "sidebar.inputTest", "sidebar.keyboard"})
            EXPECT_EQ(controls().press(behind), -25204) << behind;

        // A bundle dragged onto the scope list behind is refused.
        if (const auto all = controls().findTitled("所有应用")) {
            const Json f = (*all)["frame"];
            const int x = int(f["x"].get<double>() + f["width"].get<double>() / 2);
            const int y = int(f["y"].get<double>() + f["height"].get<double>() * 3);
            const Json dropped = control({"drag", "file:///System/Applications/Mail.app", "--path",
                                          std::to_string(x) + "," + std::to_string(y - 20),
                                          std::to_string(x) + "," + std::to_string(y)});
            EXPECT_EQ(dropped.value("accepted", true), false) << dropped.dump();
        }

        // ⌘W would close the window behind.
        pressWith({KeyCode::Command}, KeyCode::W);
        EXPECT_TRUE(waitFor([&] { return focusRead() == asked; }, programTimeout)) << focusRead();
        EXPECT_EQ(programWindows(), windows + 1);

        // The menu bar's menus open from the keys, their items disabled but the Edit menu's.
        pressWith({KeyCode::Control}, KeyCode::F2);
        key(KeyCode::DownArrow);
        ASSERT_TRUE(shows("AXMenuItem", "设置…"));
        EXPECT_EQ(enabledItems(applicationItems), "000");
        key(KeyCode::RightArrow);
        ASSERT_TRUE(shows("AXMenuItem", "全选"));
        EXPECT_EQ(enabledItems(editItems), question.editItems);
        key(KeyCode::RightArrow);
        ASSERT_TRUE(shows("AXMenuItem", "关闭窗口"));
        EXPECT_EQ(enabledItems({"关闭窗口"}), "0");
        key(KeyCode::Escape);
        EXPECT_TRUE(waitFor([&] { return !menuOpen() && focusRead() == asked; }, programTimeout))
            << focusRead();

        // The status menu opens from the keys with every item disabled; Return chooses none.
        pressWith({KeyCode::Control}, KeyCode::F8);
        key(KeyCode::Return);
        ASSERT_TRUE(shows("AXMenuItem", "暂停 / 恢复映射"));
        EXPECT_EQ(enabledItems(statusItems), "0000");
        EXPECT_EQ(controls().pressNode(titled("AXMenuItem", "暂停 / 恢复映射")[0]), -25204);
        key(KeyCode::DownArrow);
        key(KeyCode::Return);
        key(KeyCode::Escape);
        EXPECT_TRUE(waitFor([&] { return !menuOpen() && focusRead() == asked; }, programTimeout))
            << focusRead();

        EXPECT_EQ(switches(), switchesBefore);
        EXPECT_EQ(programWindows(), windows + 1);
        ASSERT_TRUE(pressIn("AXButton", "取消"));
        ASSERT_TRUE(waitFor([&] { return programWindows() == windows; }, programTimeout));
    }
    // Answered, the question holds nothing: the status menu's items act again.
    pressWith({KeyCode::Control}, KeyCode::F8);
    key(KeyCode::Return);
    ASSERT_TRUE(shows("AXMenuItem", "暂停 / 恢复映射"));
    EXPECT_EQ(enabledItems(statusItems), "1111");
    key(KeyCode::Escape);
    EXPECT_EQ(controls().press("sidebar.inputTest"), 0);
    // What a disabled item might have switched would be written by now.
    ASSERT_NO_FATAL_FAILURE(catchUpWithTheFolder());
    EXPECT_EQ(switches(), switchesBefore);
}

// In the save panel's name field the Edit menu offers what the field can do now, as its context
// menu does: an emptied field can undo and paste only, and 撤销 pressed in the menu through
// Accessibility brings the name back.
TEST_F(ModalQuestionsE2E, TheEditMenuFollowsTheFieldOfTheQuestion) {
    startProgram();
    control({"panel", "mode", "interactive"});
    ASSERT_TRUE(openPage("settings", "config.export"));
    ASSERT_EQ(controls().press("config.export"), 0);
    ASSERT_TRUE(shows("AXTextField", "存储为"));
    const Json field = titled("AXTextField", "存储为")[0];
    const std::string name = field.value("value", std::string());
    ASSERT_FALSE(name.empty());
    ASSERT_EQ(controls().setOnNode(field, "AXValue", ""), 0);
    const auto editMenu = [&] {
        pressWith({KeyCode::Control}, KeyCode::F2);
        key(KeyCode::RightArrow);
        key(KeyCode::DownArrow);
        return shows("AXMenuItem", "全选");
    };
    ASSERT_TRUE(editMenu());
    EXPECT_EQ(enabledItems(editItems), "100010");
    // The menu stands outside the question, as the platform's menu bar does, and its item acts on
    // the question's field.
    ASSERT_EQ(controls().pressNode(titled("AXMenuItem", "撤销")[0]), 0);
    EXPECT_TRUE(
        waitFor([&] { return titled("AXTextField", "存储为")[0].value("value", std::string()) == name; },
                programTimeout));
    ASSERT_TRUE(editMenu());
    EXPECT_EQ(enabledItems({"重做", "粘贴", "全选"}), "111");
    key(KeyCode::Escape);
    ASSERT_TRUE(pressIn("AXButton", "取消"));
}

} // namespace
