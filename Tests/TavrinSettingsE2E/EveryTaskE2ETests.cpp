// Every task of the program done end to end twice, as two new users do them: one with a screen
// reader (controls found by role and title, pressed, set, focused and read through Accessibility,
// and keys), one with the keyboard alone (only key presses; the role and title of the focused
// control, read through Accessibility, stand in for what a sighted user sees on the screen). One
// table of tasks serves both; each task checks what it changed in tavrin.json or on the screen.
#include "SettingsWindow.h"

#include "Base/Files.h"
#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace EveryTaskE2ETests {

namespace {

using Json = nlohmann::json;
using TestSupport::ProgramControls;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;

constexpr const char *bundleId = "com.orvane.tavrin";
// How long a step waits for what it means: far beyond what a loaded machine takes, short of the
// program's own start-up ceiling, so a run with a failing step still ends in reasonable time.
constexpr std::chrono::seconds stepTimeout{30};
constexpr const char *banner = "辅助功能尚未生效，键盘映射无法工作。";

// A control as a person names it: its role and title, and the title of a control before it in
// reading order where several share the title (a row's "编辑" after the row's own switch).
struct Target {
    std::string role, title, after;
};

// One thing a person does or looks for, in words both drivers act out in their own way.
struct Step {
    enum Kind {
        Press,       // activates the control (a button, switch, segment, row or menu item)
        Choose,      // an item of the pop-up or menu button `target`, opened first
        Pick,        // an item of the menu already open
        Open,        // the row `text` of the open file panel's list chosen and opened with Return
        Type,        // `text` into the field
        Increase,    // the slider `count` steps up
        ContextMenu, // the control's context menu opened
        StatusMenu,  // the status item's menu opened
        Keys,        // keys pressed on the session's keyboard (a shortcut being recorded, ⌘Q)
        Draw,        // an L drawn with the right button on the recording canvas: the gesture itself
        InApp,       // the steps that follow address the application named `text`, once it is in front
        Shows,       // a control titled or reading `text` comes on screen
        Gone,        // no control titled or reading `text` stays on screen
        Reads,       // the control comes to read `text` as its value
        Stores,      // tavrin.json comes to hold what `stored` asks for
    } kind = Press;
    Target target;
    std::string text;
    int count = 0;
    std::vector<int> keys;
    std::function<bool(const Json &)> stored;
};

Step step(Step::Kind kind, Target target = {}, std::string text = {}) {
    Step made;
    made.kind = kind;
    made.target = std::move(target);
    made.text = std::move(text);
    return made;
}
Step press(std::string role, std::string title, std::string after = {}) {
    return step(Step::Press, {std::move(role), std::move(title), std::move(after)});
}
Step choose(std::string role, std::string title, std::string item) {
    return step(Step::Choose, {std::move(role), std::move(title), {}}, std::move(item));
}
Step pick(std::string item) {
    return step(Step::Pick, {}, std::move(item));
}
Step open(std::string row) {
    return step(Step::Open, {}, std::move(row));
}
Step type(std::string title, std::string text) {
    return step(Step::Type, {"AXTextField", std::move(title), {}}, std::move(text));
}
Step increase(std::string title, int steps) {
    Step made = step(Step::Increase, {"AXSlider", std::move(title), {}});
    made.count = steps;
    return made;
}
Step contextMenu(std::string role, std::string title) {
    return step(Step::ContextMenu, {std::move(role), std::move(title), {}});
}
Step statusMenu() {
    return step(Step::StatusMenu);
}
Step keys(std::vector<int> modifiers, int key) {
    Step made = step(Step::Keys);
    made.keys = std::move(modifiers);
    made.keys.push_back(key);
    return made;
}
Step draw() {
    return step(Step::Draw);
}
Step inApp(std::string name) {
    return step(Step::InApp, {}, std::move(name));
}
Step shows(std::string text) {
    return step(Step::Shows, {}, std::move(text));
}
Step gone(std::string text) {
    return step(Step::Gone, {}, std::move(text));
}
Step reads(std::string role, std::string title, std::string value) {
    return step(Step::Reads, {std::move(role), std::move(title), {}}, std::move(value));
}
Step stores(std::string what, std::function<bool(const Json &)> holds) {
    Step made = step(Step::Stores, {}, std::move(what));
    made.stored = std::move(holds);
    return made;
}

// What the document holds at `pointer` ("/input/speed"), `fallback` where it holds nothing there.
template <typename T> T at(const Json &document, const char *pointer, T fallback) {
    try {
        return document.value(Json::json_pointer(pointer), fallback);
    } catch (const Json::exception &) {
        return fallback;
    }
}
Json list(const Json &document, const char *pointer) {
    return at(document, pointer, Json::array());
}

// The first entry of a list of the document for which `holds` is true (empty when none).
Json entry(const Json &list, const std::function<bool(const Json &)> &holds) {
    for (const auto &item : list.is_array() ? list : Json::array())
        if (holds(item))
            return item;
    return Json::object();
}
using Check = std::function<bool(const Json &)>;

// An entry of the list at `pointer` whose `key` reads `value`, and of that entry `field` reading
// `wanted` ("" for any).
Check holds(const char *pointer, std::string key, std::string value, std::string field = {},
            Json wanted = "") {
    return [=](const Json &document) {
        const Json found =
            entry(list(document, pointer), [&](const Json &item) { return item.value(key, "") == value; });
        return !found.empty() && (field.empty() || found.value(field, Json()) == wanted);
    };
}
Check lacks(const char *pointer, std::string key, std::string value) {
    const Check has = holds(pointer, std::move(key), std::move(value));
    return [=](const Json &document) { return !has(document); };
}
Check both(Check first, Check second) {
    return [=](const Json &document) { return first(document) && second(document); };
}
// The switch at `pointer` (true or false).
Check flag(const char *pointer, bool on) {
    return [=](const Json &document) { return at(document, pointer, !on) == on; };
}
Check number(const char *pointer, double wanted) {
    return [=](const Json &document) { return at(document, pointer, wanted + 1) == wanted; };
}
Check nowhere(std::string text) {
    return [=](const Json &document) { return document.dump().find(text) == std::string::npos; };
}

constexpr const char *rules = "/keyboard/rules", *scopes = "/keyboard/apps",
                     *gestures = "/mouseGestures/rules", *mappings = "/trackpad/mappings";

struct Task {
    std::string name;
    std::vector<Step> steps;
};

constexpr int Control = KeyCode::Control, Option = KeyCode::Option, Command = KeyCode::Command;

// clang-format off
const std::vector<Task> &tasks() {
    static const std::vector<Task> all{
        {"grant Accessibility", {
            shows(banner),
            press("AXButton", "开启辅助功能"),
            inApp("系统设置"),
            press("AXCheckBox", "Tavrin"),
            reads("AXCheckBox", "Tavrin", "1"),
            keys({Command}, KeyCode::Q),
            inApp("Tavrin"),
            gone(banner)}},
        {"pages", {
            press("AXButton", "鼠标"), shows("Tavrin  /  鼠标"),
            press("AXButton", "触控板"), shows("Tavrin  /  触控板"),
            press("AXButton", "输入测试"), shows("Tavrin  /  输入测试"),
            press("AXButton", "设置"), shows("Tavrin  /  设置"),
            press("AXButton", "键盘"), shows("Tavrin  /  键盘")}},
        {"add, edit and delete a keyboard rule", {
            press("AXButton", "键盘"),
            press("AXButton", "添加映射"),
            choose("AXPopUpButton", "执行动作", "窗口右半屏"),
            press("AXButton", "录制按下的快捷键"),
            keys({Control, Option, Command}, KeyCode::J),
            type("规则名称", "Right half"),
            press("AXButton", "保存规则"),
            stores("a rule Right half", holds(rules, "name", "Right half", "action", "rightHalf")),
            shows("Right half"),
            press("AXButton", "编辑", "启用 Right half"),
            type("规则名称", "Half right"),
            press("AXButton", "保存规则"),
            stores("the rule renamed in place", both(lacks(rules, "name", "Right half"),
                                                     holds(rules, "name", "Half right", "action", "rightHalf"))),
            press("AXButton", "删除", "启用 Half right"),
            stores("the rule gone", lacks(rules, "name", "Half right")),
            gone("Half right")}},
        {"a per-application scope", {
            press("AXButton", "键盘"),
            choose("AXButton", "添加应用", "访达（Finder）"),
            stores("the Finder's scope", holds(scopes, "id", "com.apple.finder")),
            shows("自定义快捷键 · 访达"),
            press("AXButton", "添加映射"),
            choose("AXPopUpButton", "执行动作", "窗口左半屏"),
            press("AXButton", "录制按下的快捷键"),
            keys({Control, Option, Command}, KeyCode::K),
            type("规则名称", "Finder left"),
            press("AXButton", "保存规则"),
            stores("a rule of the Finder's", holds(rules, "name", "Finder left", "bundleID", "com.apple.finder")),
            press("AXButton", "所有应用"),
            shows("自定义快捷键 · 所有应用"),
            gone("Finder left"),
            // Another application, chosen in the open panel from a folder other than its first.
            choose("AXButton", "添加应用", "选择其他应用…"),
            shows("/Applications"),
            press("AXButton", "上一级"),
            shows("/"),
            open("System"),
            shows("/System"),
            open("Applications"),
            shows("/System/Applications"),
            open("Calendar.app"),
            stores("the Calendar's scope", holds(scopes, "id", "com.apple.iCal")),
            press("AXButton", "所有应用"),
            shows("自定义快捷键 · 所有应用"),
            contextMenu("AXButton", "访达"),
            pick("移除应用及其快捷键…"),
            press("AXButton", "移除"),
            stores("neither the scope nor its rule", both(lacks(scopes, "id", "com.apple.finder"),
                                                          lacks(rules, "name", "Finder left")))}},
        {"a double press", {
            press("AXButton", "键盘"),
            press("AXButton", "添加映射"),
            choose("AXPopUpButton", "执行动作", "窗口最大化"),
            press("AXRadioButton", "连按两次"),
            reads("AXRadioButton", "连按两次", "1"),
            press("AXButton", "录制按下的快捷键"),
            keys({Control, Option, Command}, KeyCode::L),
            type("规则名称", "Twice"),
            press("AXButton", "保存规则"),
            stores("a double press", holds(rules, "name", "Twice", "trigger", "doublePress"))}},
        {"switches", {
            press("AXCheckBox", "总开关"),
            stores("everything paused", flag("/input/enabled", false)),
            press("AXCheckBox", "总开关"),
            stores("everything running", flag("/input/enabled", true)),
            press("AXButton", "键盘"),
            press("AXCheckBox", "启用 文本编辑 · 移到行首"),
            stores("a preset rule on", holds(rules, "name", "文本编辑 · 移到行首", "enabled", true))}},
        {"the mouse page", {
            press("AXButton", "鼠标"),
            press("AXRadioButton", "滚动设置"),
            increase("滚动速度", 5),
            stores("the speed 1.5×", number("/input/speed", 1.5)),
            press("AXCheckBox", "反转垂直滚动方向"),
            stores("vertical scrolling reversed", flag("/input/reverseVertical", true))}},
        {"a mouse gesture", {
            press("AXButton", "鼠标"),
            press("AXRadioButton", "鼠标手势"),
            shows("画一笔，办件事。"),
            press("AXCheckBox", "启用鼠标手势"),
            stores("mouse gestures on", flag("/mouseGestures/enabled", true)),
            press("AXButton", "添加手势"),
            shows("录制鼠标手势"),
            draw(),
            shows("已录制：右键 · 一笔轨迹"),
            press("AXButton", "使用此手势"),
            shows("已录制的鼠标轨迹"),
            type("手势名称", "Stroke"),
            choose("AXPopUpButton", "执行动作", "窗口右半屏"),
            press("AXButton", "保存手势"),
            stores("a gesture Stroke", holds(gestures, "name", "Stroke", "action", "rightHalf"))}},
        {"a trackpad mapping", {
            press("AXButton", "触控板"),
            press("AXRadioButton", "手势映射"),
            press("AXButton", "添加映射"),
            shows("设置手势映射"),
            press("AXCheckBox", "⌘"),
            choose("AXPopUpButton", "执行动作", "窗口左半屏"),
            type("备注", "Left tap"),
            press("AXButton", "保存映射"),
            stores("a mapping held with ⌘", both(holds(mappings, "note", "Left tap", "action", "leftHalf"),
                                                 holds(mappings, "note", "Left tap", "modifiers", 0x100000)))}},
        {"the settings page", {
            press("AXButton", "设置"),
            press("AXButton", "海蓝图标颜色"),
            reads("AXButton", "海蓝图标颜色", "已选择"),
            reads("AXButton", "陶土图标颜色", "未选择")}},
        {"the status menu", {
            statusMenu(),
            pick("键盘"),
            stores("the keyboard paused", flag("/input/keyboardEnabled", false)),
            statusMenu(),
            pick("键盘"),
            stores("the keyboard running", flag("/input/keyboardEnabled", true))}},
        {"every editor sheet cancelled", {
            press("AXButton", "键盘"),
            press("AXButton", "编辑", "启用 文本编辑 · 移到行首"),
            type("规则名称", "Not kept"),
            press("AXButton", "取消"),
            gone("编辑快捷键"),
            press("AXButton", "鼠标"),
            press("AXRadioButton", "鼠标手势"),
            press("AXButton", "编辑", "启用 后退"),
            type("手势名称", "Not kept"),
            press("AXButton", "取消"),
            gone("设置鼠标手势"),
            press("AXButton", "触控板"),
            press("AXRadioButton", "手势映射"),
            press("AXButton", "添加映射"),
            type("备注", "Not kept"),
            press("AXButton", "取消"),
            gone("设置手势映射"),
            stores("nothing named or noted so", nowhere("Not kept"))}},
    };
    return all;
}
// clang-format on

std::string describe(const Step &step) {
    static const std::map<Step::Kind, const char *> words{{Step::Press, "press"},
                                                          {Step::Choose, "choose"},
                                                          {Step::Pick, "pick"},
                                                          {Step::Open, "open"},
                                                          {Step::Type, "type"},
                                                          {Step::Increase, "increase"},
                                                          {Step::ContextMenu, "context menu of"},
                                                          {Step::StatusMenu, "open the status menu"},
                                                          {Step::Keys, "keys"},
                                                          {Step::Draw, "draw an L"},
                                                          {Step::InApp, "in"},
                                                          {Step::Shows, "shows"},
                                                          {Step::Gone, "gone"},
                                                          {Step::Reads, "reads"},
                                                          {Step::Stores, "stores"}};
    std::ostringstream text;
    text << words.at(step.kind);
    if (!step.target.title.empty())
        text << " " << step.target.role << " \"" << step.target.title << "\"";
    if (!step.target.after.empty())
        text << " after \"" << step.target.after << "\"";
    if (!step.text.empty())
        text << " \"" << step.text << "\"";
    if (step.count)
        text << " ×" << step.count;
    return text.str();
}

class EveryTaskE2E;

// How a person reaches and works a control: through Accessibility or by the keyboard. Each answers
// whether it did; a failure says what went wrong through the test's own report.
class Driver {
public:
    explicit Driver(EveryTaskE2E &desk) : desk_(desk) {}
    virtual ~Driver() = default;
    virtual bool press(const Target &target) = 0;
    virtual bool pick(const std::string &item) = 0;
    virtual bool open(const std::string &row) = 0;
    virtual bool type(const Target &target, const std::string &text) = 0;
    virtual bool increase(const Target &target, int steps) = 0;
    virtual bool contextMenu(const Target &target) = 0;
    virtual bool statusMenu() = 0;

protected:
    EveryTaskE2E &desk_;
};

class EveryTaskE2E : public SettingsWindow {
public:
    // The application the steps address (the program, or the stand-in System Settings).
    ProgramControls &app() { return *app_; }
    void key(const std::vector<int> &chord) {
        for (std::size_t i = 0; i + 1 < chord.size(); ++i)
            control({"key", "down", std::to_string(chord[i])});
        control({"key", "press", std::to_string(chord.back())});
        for (std::size_t i = chord.size() - 1; i-- > 0;)
            control({"key", "up", std::to_string(chord[i])});
    }
    void typeText(const std::string &text) { control({"type", text}); }
    // Every control of the application, children left out, in reading order (the tree's).
    Json all() {
        return app().findAll([](const Json &) { return true; });
    }
    static bool is(const Json &node, const std::string &role, const std::string &title) {
        return node.value("role", std::string()) == role && node.value("title", std::string()) == title;
    }
    // The control the target names: the first of its role and title after its anchor (empty when
    // none is on screen).
    Json find(const Target &target) {
        bool anchored = target.after.empty();
        for (const auto &node : all()) {
            if (!anchored)
                anchored = node.value("title", std::string()) == target.after;
            else if (is(node, target.role, target.title))
                return node;
        }
        return Json::object();
    }
    Json waitForTarget(const Target &target) {
        Json node;
        waitFor([&] { return !(node = find(target)).empty(); }, stepTimeout, std::chrono::milliseconds(100));
        return node;
    }
    // The titles of the file panel's selected rows.
    Json selectedRows() {
        Json titles = Json::array();
        for (const auto &row : app().findAll([](const Json &n) {
                 return n.value("role", std::string()) == "AXRow" && n.value("selected", false);
             }))
            titles.push_back(row.value("title", std::string()));
        return titles;
    }
    // The rows of the open menus: {title, selected} of each menu item.
    Json menuItems() {
        return app().findAll([](const Json &n) { return n.value("role", std::string()) == "AXMenuItem"; });
    }
    pid_t pidNamed(const std::string &name) {
        for (const auto &a : control({"apps"}))
            if (a.value("localizedName", std::string()) == name)
                return a.value("pid", 0);
        return 0;
    }

protected:
    void TearDown() override {
        others_.clear();
        SettingsWindow::TearDown();
    }

    // The program started as a new user meets it: not yet trusted with Accessibility.
    void startUntrusted() {
        control({"trust", "revoke", bundleId});
        program = startAndWait().pid();
        // A task's change made before the configuration folder answers would be refused.
        ASSERT_TRUE(waitFor([&] { return configurationLoaded(); }, TestSupport::programTimeout));
        app_ = &controls();
    }

    bool run(Driver &driver, const Step &step) {
        switch (step.kind) {
        case Step::Press:
            return driver.press(step.target);
        case Step::Choose:
            return driver.press(step.target) && driver.pick(step.text);
        case Step::Pick:
            return driver.pick(step.text);
        case Step::Open:
            return driver.open(step.text);
        case Step::Type:
            return driver.type(step.target, step.text);
        case Step::Increase:
            return driver.increase(step.target, step.count);
        case Step::ContextMenu:
            return driver.contextMenu(step.target);
        case Step::StatusMenu:
            return driver.statusMenu();
        case Step::Keys:
            key(step.keys);
            return true;
        case Step::Draw:
            return drawOnCanvas();
        case Step::InApp:
            return address(step.text);
        case Step::Shows:
            return waitFor([&] { return showing(step.text); }, stepTimeout, std::chrono::milliseconds(100));
        case Step::Gone:
            return waitFor([&] { return !showing(step.text); }, stepTimeout, std::chrono::milliseconds(100));
        case Step::Reads:
            return waitFor(
                [&] {
                    const Json node = find(step.target);
                    return !node.empty() && textOf(node.value("value", Json())) == step.text;
                },
                stepTimeout, std::chrono::milliseconds(100));
        case Step::Stores:
            return waitFor([&] { return step.stored(document()); }, stepTimeout,
                           std::chrono::milliseconds(100));
        }
        return false;
    }

    // Every task in order on one program; a failed step ends its task, which the next one does not
    // depend on beyond what it names, and the failures are listed at the end by task and step.
    void runEveryTask(Driver &driver) {
        std::vector<std::string> failed;
        for (const auto &task : tasks()) {
            SCOPED_TRACE(task.name);
            for (const auto &step : task.steps) {
                SCOPED_TRACE(describe(step));
                if (!run(driver, step)) {
                    ADD_FAILURE() << "the step failed";
                    failed.push_back(task.name + ": " + describe(step));
                    break;
                }
            }
            settle();
        }
        for (const auto &line : failed)
            std::cout << "[ failed step ] " << line << "\n";
    }

private:
    static std::string textOf(const Json &value) {
        if (value.is_string())
            return value.get<std::string>();
        if (value.is_boolean())
            return value.get<bool>() ? "1" : "0";
        if (value.is_number() && value.get<double>() == double(value.get<long long>()))
            return std::to_string(value.get<long long>());
        return value.dump();
    }
    bool showing(const std::string &text) {
        return !app()
                    .findAll([&](const Json &n) {
                        return n.value("title", std::string()) == text || n.value("value", Json()) == text;
                    })
                    .empty();
    }
    bool address(const std::string &name) {
        pid_t pid = 0;
        if (!waitFor([&] { return (pid = pidNamed(name)) != 0 && control({"front"}).value("pid", 0) == pid; },
                     stepTimeout)) {
            ADD_FAILURE() << name << " is not in front: " << control({"front"}).dump();
            return false;
        }
        if (pid == program) {
            app_ = &controls();
            return true;
        }
        auto &other = others_[pid];
        if (!other)
            other = std::make_unique<ProgramControls>(session(), pid);
        app_ = other.get();
        return true;
    }
    // An L, down and then right, drawn with the right button in the middle of the canvas, which
    // stands between the recording sheet's hint and its status line.
    bool drawOnCanvas() {
        const auto beginning = [&](const std::string &start) {
            return app().findAll([&](const Json &n) {
                const Json value = n.value("value", Json());
                return n.value("title", std::string()).starts_with(start) ||
                       (value.is_string() && value.get<std::string>().starts_with(start));
            });
        };
        const Json hint = beginning("按住右键一笔画出你的轨迹"),
                   status = beginning("在画板内按住右键或中键绘制");
        if (hint.empty() || status.empty()) {
            ADD_FAILURE() << "the recording sheet's hint and status line";
            return false;
        }
        const QRect above = rectOf(hint[0]), below = rectOf(status[0]);
        const QPointF start(above.center().x() - 90, (above.bottom() + below.top()) / 2.0 - 60);
        const std::vector<QPointF> points{start, start + QPointF(0, 120), start + QPointF(180, 120)};
        control({"mouse", "move", std::to_string(points[0].x()), std::to_string(points[0].y())});
        control({"mouse", "down", "right"});
        for (std::size_t i = 1; i < points.size(); ++i)
            for (int s = 1; s <= 12; ++s) {
                const QPointF at = points[i - 1] + (points[i] - points[i - 1]) * (s / 12.0);
                control({"mouse", "move", std::to_string(at.x()), std::to_string(at.y())});
            }
        control({"mouse", "up", "right"});
        return true;
    }
    // Between two tasks: the program brought back in front (a failed task may leave another
    // application there; bringing it back is no step of any task) and whatever a failed task left
    // open (a menu, an alert, a sheet) closed with Escape.
    void settle() {
        if (control({"front"}).value("pid", 0) != program) {
            control({"activate", bundleId});
            waitFor([&] { return control({"front"}).value("pid", 0) == program; }, stepTimeout);
        }
        app_ = &controls();
        const auto extra = [&] {
            std::size_t n = 0;
            for (const auto &w : control({"window", "list"}))
                n += w.value("ownerPid", 0) == program && w.value("visible", false) &&
                     w.value("title", std::string()) != "Tavrin · 塔芬";
            return n;
        };
        for (int i = 0; i < 4 && extra() > 0; ++i) {
            key({KeyCode::Escape});
            waitFor([&] { return extra() == 0; }, std::chrono::seconds(3));
        }
    }

    ProgramControls *app_ = nullptr;
    std::map<pid_t, std::unique_ptr<ProgramControls>> others_;
};

// Through Accessibility: each control found by its role and title, pressed, focused and written as
// a screen reader does; menus read and chosen as menus.
class AccessibilityDriver : public Driver {
public:
    using Driver::Driver;
    bool press(const Target &target) override {
        const Json node = desk_.waitForTarget(target);
        if (node.empty())
            return missing(target);
        return answered(desk_.app().pressNode(node), "AXPress");
    }
    bool pick(const std::string &item) override {
        const Json row = desk_.waitForTarget({"AXMenuItem", item, {}});
        if (row.empty())
            return missing({"AXMenuItem", item, {}});
        return answered(desk_.app().pressNode(row), "AXPress") &&
               waitFor(
                   [&] {
                       return desk_.find({"AXMenuItem", item, {}}).empty();
                   },
                   stepTimeout);
    }
    // A row is selected with a press, as a click selects it; Return opens it.
    bool open(const std::string &row) override {
        const Json node = desk_.waitForTarget({"AXRow", row, {}});
        if (node.empty())
            return missing({"AXRow", row, {}});
        if (!answered(desk_.app().pressNode(node), "AXPress"))
            return false;
        if (!waitFor([&] { return desk_.selectedRows() == Json({row}); }, stepTimeout)) {
            ADD_FAILURE() << "the press selected " << desk_.selectedRows();
            return false;
        }
        desk_.key({KeyCode::Return});
        return true;
    }
    bool type(const Target &target, const std::string &text) override {
        const Json node = desk_.waitForTarget(target);
        if (node.empty())
            return missing(target);
        return answered(desk_.app().setOnNode(node, "AXFocused", true), "AXFocused") &&
               answered(desk_.app().setOnNode(node, "AXValue", text), "AXValue") &&
               waitFor([&] { return desk_.find(target).value("value", Json()) == text; }, stepTimeout);
    }
    bool increase(const Target &target, int steps) override {
        const Json node = desk_.waitForTarget(target);
        if (node.empty())
            return missing(target);
        for (int i = 0; i < steps; ++i)
            if (!answered(desk_.app().performOnNode(node, "AXIncrement"), "AXIncrement"))
                return false;
        return true;
    }
    bool contextMenu(const Target &target) override {
        const Json node = desk_.waitForTarget(target);
        if (node.empty())
            return missing(target);
        return answered(desk_.app().performOnNode(node, "AXShowMenu"), "AXShowMenu");
    }
    // The status item, not the application's menu of the same title in the menu bar.
    bool statusMenu() override {
        Json item;
        waitFor(
            [&] {
                const Json found = desk_.app().findAll([](const Json &n) {
                    return n.value("role", std::string()) == "AXMenuBarItem" &&
                           n.value("subrole", std::string()) == "AXMenuExtra" &&
                           n.value("title", std::string()) == "Tavrin";
                });
                item = found.empty() ? Json() : found[0];
                return !item.is_null();
            },
            stepTimeout);
        if (item.is_null())
            return missing({"AXMenuBarItem", "Tavrin", {}});
        return answered(desk_.app().pressNode(item), "AXPress");
    }

private:
    static bool missing(const Target &target) {
        ADD_FAILURE() << "no " << target.role << " \"" << target.title << "\" on screen";
        return false;
    }
    static bool answered(int error, const char *what) {
        if (error != 0)
            ADD_FAILURE() << what << " answered " << error;
        return error == 0;
    }
};

// By the keyboard alone: Tab and Shift-Tab move the focus, Space presses, the arrows move a
// segment's choice and a menu's highlight, Return chooses, Shift-F10 opens a context menu and
// Control-F8 the status menu. What the focused control reads stands in for what the person sees.
class KeysDriver : public Driver {
public:
    using Driver::Driver;
    bool press(const Target &target) override {
        if (!focusOn(target))
            return false;
        desk_.key({KeyCode::Space});
        return true;
    }
    bool pick(const std::string &item) override {
        // The arrows move the highlight down the menu (up again once it stops at the end) until it
        // stands on the item; Return chooses it.
        if (!waitFor([&] { return !desk_.menuItems().empty(); }, stepTimeout))
            return failed("no menu is open");
        int direction = KeyCode::DownArrow;
        std::string seen = highlighted();
        for (int presses = 0; presses < 80; ++presses) {
            if (seen == item) {
                desk_.key({KeyCode::Return});
                return waitFor([&] { return desk_.find({"AXMenuItem", item, {}}).empty(); }, stepTimeout);
            }
            const std::string before = seen;
            desk_.key({direction});
            if (!waitFor([&] { return (seen = highlighted()) != before; }, std::chrono::seconds(3))) {
                if (direction == KeyCode::UpArrow) {
                    ADD_FAILURE() << "the menu's highlight does not move from \"" << seen << "\"";
                    return false;
                }
                direction = KeyCode::UpArrow;
            }
        }
        ADD_FAILURE() << "the highlight never reached \"" << item << "\"";
        return false;
    }
    // Tab to the list; the arrows move the selection down (up again once it stops at the end)
    // until the row holds it; Return opens it.
    bool open(const std::string &row) override {
        if (!focusOn({"AXList", "文件", {}}))
            return false;
        int direction = KeyCode::DownArrow;
        for (int presses = 0; presses < 80; ++presses) {
            const Json before = desk_.selectedRows();
            if (before == Json({row})) {
                desk_.key({KeyCode::Return});
                return true;
            }
            desk_.key({direction});
            if (!waitFor([&] { return desk_.selectedRows() != before; }, std::chrono::seconds(3))) {
                if (direction == KeyCode::UpArrow || before.empty()) {
                    ADD_FAILURE() << "the arrows leave the selection at " << before;
                    return false;
                }
                direction = KeyCode::UpArrow;
            }
        }
        ADD_FAILURE() << "the selection never reached \"" << row << "\"";
        return false;
    }
    bool type(const Target &target, const std::string &text) override {
        if (!focusOn(target))
            return false;
        desk_.key({KeyCode::Command, KeyCode::A});
        desk_.key({KeyCode::Delete});
        desk_.typeText(text);
        return waitFor([&] { return desk_.find(target).value("value", Json()) == text; }, stepTimeout);
    }
    bool increase(const Target &target, int steps) override {
        if (!focusOn(target))
            return false;
        for (int i = 0; i < steps; ++i) {
            const Json before = desk_.find(target).value("value", Json());
            desk_.key({KeyCode::RightArrow});
            if (!waitFor([&] { return desk_.find(target).value("value", Json()) != before; }, stepTimeout)) {
                ADD_FAILURE() << "the arrow left the value at " << before;
                return false;
            }
        }
        return true;
    }
    bool contextMenu(const Target &target) override {
        if (!focusOn(target))
            return false;
        desk_.key({KeyCode::Shift, KeyCode::F10});
        return waitFor([&] { return !desk_.menuItems().empty(); }, stepTimeout) ||
               failed("Shift-F10 opened no menu");
    }
    bool statusMenu() override {
        // Control-F8 moves the keyboard onto the status items; Return opens the highlighted one.
        desk_.key({KeyCode::Control, KeyCode::F8});
        desk_.key({KeyCode::Return});
        return waitFor(
                   [&] {
                       return !desk_.find({"AXMenuItem", "打开 Tavrin", {}}).empty();
                   },
                   stepTimeout) ||
               failed("Control-F8 opened no status menu");
    }

private:
    static bool failed(const std::string &what) {
        ADD_FAILURE() << what;
        return false;
    }
    std::optional<Json> focused() { return desk_.app().focusedControl(); }
    static std::string label(const std::optional<Json> &node) {
        return node ? node->value("role", std::string()) + " \"" + node->value("title", std::string()) + "\""
                    : std::string("nothing");
    }
    // The title of the menu row under the keyboard's highlight ("" for none).
    std::string highlighted() {
        for (const auto &row : desk_.menuItems())
            if (row.value("selected", false))
                return row.value("title", std::string());
        return {};
    }
    // Tab until the focus is on the target (its anchor passed first); a segment's group, once the
    // focus is in it, has its choice moved with the arrows onto the target. Fails once the focus
    // has gone round the window twice without reaching it.
    bool focusOn(const Target &target) {
        bool anchored = target.after.empty();
        std::map<std::string, int> visits;
        std::string path;
        for (;;) {
            const auto now = focused();
            if (now && !anchored && now->value("title", std::string()) == target.after)
                anchored = true;
            else if (now && anchored && EveryTaskE2E::is(*now, target.role, target.title))
                return true;
            else if (now && anchored && target.role == "AXRadioButton" && inGroupOf(*now, target))
                return arrowOnto(target);
            const std::string element = now ? now->value("element", std::string()) : std::string();
            path += (path.empty() ? "" : " → ") + label(now);
            if (++visits[element] > 2) {
                ADD_FAILURE() << "Tab never reaches " << target.role << " \"" << target.title
                              << "\"; it went " << path;
                return false;
            }
            desk_.key({KeyCode::Tab});
            waitFor(
                [&] { return focused().value_or(Json::object()).value("element", std::string()) != element; },
                std::chrono::seconds(5));
        }
    }
    // Whether the focused control is the radio group holding the target, or one of its buttons.
    bool inGroupOf(const Json &focus, const Target &target) {
        const Json tree = desk_.app().tree();
        bool found = false;
        const std::function<void(const Json &)> walk = [&](const Json &node) {
            if (found)
                return;
            if (node.value("role", std::string()) == "AXRadioGroup") {
                bool hasFocus = node.value("element", std::string()) == focus.value("element", std::string());
                bool hasTarget = false;
                for (const auto &child : node.value("children", Json::array())) {
                    hasFocus |=
                        child.value("element", std::string()) == focus.value("element", std::string());
                    hasTarget |= EveryTaskE2E::is(child, target.role, target.title);
                }
                found = hasFocus && hasTarget;
            }
            for (const auto &child : node.value("children", Json::array()))
                walk(child);
        };
        walk(tree);
        return found;
    }
    // The arrows move the group's choice, right and then back left, until the target holds it.
    bool arrowOnto(const Target &target) {
        const auto chosen = [&] {
            const Json node = desk_.find(target);
            return node.value("selected", false) || node.value("value", Json()) == 1;
        };
        for (const int arrow : {KeyCode::RightArrow, KeyCode::LeftArrow})
            for (int i = 0; i < 6 && !chosen(); ++i) {
                desk_.key({arrow});
                waitFor(chosen, std::chrono::seconds(2));
            }
        return chosen() || failed("the arrows never chose " + target.title);
    }
};

// A new user, not yet trusted, does every task through Accessibility alone: roles, titles, values
// and keys, no identifier, no pointer, no shell.
TEST_F(EveryTaskE2E, EveryTaskByAccessibilityAlone) {
    startUntrusted();
    AccessibilityDriver driver(*this);
    runEveryTask(driver);
}

// A new user, not yet trusted, does every task by the keyboard alone.
TEST_F(EveryTaskE2E, EveryTaskByKeysAlone) {
    startUntrusted();
    KeysDriver driver(*this);
    runEveryTask(driver);
}

} // namespace

} // namespace EveryTaskE2ETests
