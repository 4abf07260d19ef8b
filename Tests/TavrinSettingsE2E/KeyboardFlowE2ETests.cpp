#include "SettingsWindow.h"

#include "Base/Files.h"
#include "SimDesktop/Fixtures/FixtureIdentifiers.h"
#include "Support/ProgramControls.h"
#include "Support/WaitFor.h"
#include "SystemValues/KeyCodes.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Json = nlohmann::json;
using TestSupport::programTimeout;
using TestSupport::waitFor;
namespace KeyCode = SystemValues::KeyCode;

constexpr int controlFlag = 0x40000;
constexpr int optionFlag = 0x80000;
constexpr int commandFlag = 0x100000;
constexpr const char *notes = "/System/Applications/Notes.app";
constexpr const char *mail = "/System/Applications/Mail.app";

// A place of the rule sheet with nothing on it, in the window's 1140 × 820 (content points).
constexpr QPoint sheetCanvas(700, 640);

constexpr const char *unrecorded = "请依次录制按下的快捷键和发送的快捷键。";
constexpr const char *hint = "应用专属规则优先于全局规则。保存后立即生效。";
constexpr const char *duplicate = "此应用范围内已有相同按键和触发方式的规则，请编辑现有规则。";
constexpr const char *noModifier = "触发快捷键需要包含修饰键，或单独使用 Fn。";
constexpr const char *sameKeys = "触发快捷键和目标快捷键不能相同。";

// The keyboard page of the running program, found and read through its own Accessibility tree
// and driven by the session's mouse and keyboard.
class KeyboardFlow : public SettingsWindow {
protected:
    // The program with its keyboard tap listening and the keyboard page shown.
    void open() {
        startProgram();
        ASSERT_TRUE(waitFor([&] { return enabledTapPointsOf(program).count(hidTap) >= 1; }, programTimeout));
        controls.emplace(session(), program);
        ASSERT_TRUE(controls->waitFor("keyboard.addRule", programTimeout));
    }
    // A click at the control's centre, as a person aims, once the page shows it.
    void click(const std::string &identifier) {
        ASSERT_TRUE(controls->waitFor(identifier)) << identifier;
        reveal(identifier);
        const auto at = controls->centre(identifier);
        ASSERT_TRUE(at) << identifier;
        clickAtScreen(at->x, at->y);
    }
    void clickAtScreen(double x, double y) {
        control({"mouse", "move", std::to_string(int(x)), std::to_string(int(y))});
        control({"mouse", "click", "left"});
    }
    // The page scrolled by the wheel until the control lies inside the window.
    void reveal(const std::string &identifier) {
        for (int turn = 0; turn < 30; ++turn) {
            const auto node = controls->find(identifier);
            const auto window = mainWindow(program);
            if (!node || !node->contains("frame") || !window)
                return;
            const double top = (*node)["frame"]["y"].get<double>();
            const double bottom = top + (*node)["frame"]["height"].get<double>();
            const double windowTop = (*window)["frame"][1].get<double>();
            const double windowBottom = windowTop + (*window)["frame"][3].get<double>();
            if (top >= windowTop + 40 && bottom <= windowBottom - 10)
                return;
            const QPoint over = onScreen(QPoint(700, 420));
            control({"pointer", std::to_string(over.x()), std::to_string(over.y())});
            control({"scroll", "lines", bottom > windowBottom - 10 ? "-3" : "3"});
            waitFor([&] {
                const auto moved = controls->find(identifier);
                return !moved || (*moved)["frame"]["y"].get<double>() != top;
            });
        }
    }
    bool shows(const std::string &identifier, const std::string &text) {
        return waitFor([&] { return controls->value(identifier) == text; }, std::chrono::seconds(10));
    }
    bool hidden(const std::string &identifier) {
        return waitFor([&] { return !controls->find(identifier); }, std::chrono::seconds(10));
    }
    // The scope row of the sidebar with that name: its description tells its number of rules
    // ("3 条规则"), read here as the number alone.
    std::string countOf(const std::string &scopeName) {
        const auto row = controls->findTitled(scopeName);
        if (!row)
            return std::string();
        std::string told = row->value("description", std::string());
        const auto unit = told.find(" 条规则");
        return Json(unit == std::string::npos ? std::string() : told.substr(0, unit)).dump();
    }
    // The count once the row shows one.
    int countNow(const std::string &scopeName) {
        std::string shown;
        EXPECT_TRUE(waitFor([&] { return !(shown = countOf(scopeName)).empty() && shown != "\"\""; }))
            << scopeName;
        return shown.size() > 2 ? std::stoi(shown.substr(1, shown.size() - 2)) : -1;
    }
    bool counts(const std::string &scopeName, int rules) {
        return waitFor([&] { return countOf(scopeName) == Json(std::to_string(rules)).dump(); },
                       std::chrono::seconds(10));
    }
    void clickScope(const std::string &scopeName) {
        ASSERT_TRUE(
            waitFor([&] { return controls->findTitled(scopeName).has_value(); }, std::chrono::seconds(10)))
            << scopeName;
        const Json f = (*controls->findTitled(scopeName))["frame"];
        clickAtScreen(f["x"].get<double>() + f["width"].get<double>() / 2,
                      f["y"].get<double>() + f["height"].get<double>() / 2);
    }
    // A recorder clicked and given one combination on the simulated keyboard.
    void record(const std::string &recorder, std::initializer_list<int> modifiers, int code) {
        click(recorder);
        ASSERT_TRUE(shows(recorder, "请按快捷键 · Esc 取消")) << recorder;
        pressWith(modifiers, code);
    }
    // The action picker opened by a click and moved by the arrow keys, as from the keyboard.
    void pickAction(int steps, const std::string &title) {
        const auto shown = windowsShown();
        click("keyboardRule.action");
        ASSERT_TRUE(waitFor([&] { return windowsShown() > shown; })) << "the picker's list opens";
        for (int i = 0; i < std::abs(steps); ++i)
            control({"key", "press", std::to_string(steps < 0 ? KeyCode::UpArrow : KeyCode::DownArrow)});
        control({"key", "press", std::to_string(KeyCode::Return)});
        ASSERT_TRUE(shows("keyboardRule.action", title)) << controls->value("keyboardRule.action");
    }
    std::size_t windowsShown() {
        std::size_t count = 0;
        for (const auto &w : control({"window", "list"}))
            count += w.value("ownerPid", 0) == program && w.value("visible", false);
        return count;
    }
    // The editor opened for a new rule of the selected scope.
    void newRule() {
        click("keyboard.addRule");
        ASSERT_TRUE(shows("keyboardRule.title", "新建快捷键"));
    }
    void saveRule() {
        ASSERT_TRUE(controls->waitUntil(RuleEditorSave, [](const Json &node) {
            return node.value("enabled", false);
        })) << controls->value("keyboardRule.status");
        click(RuleEditorSave);
        ASSERT_TRUE(hidden("keyboardRule.title"));
    }
    // The keyboard's part of the saved document: its switch, application scopes and rules.
    Json keyboard() { return document().value("keyboard", Json::object()); }
    Json storedRules() { return keyboard().value("rules", Json::array()); }
    Json storedApps() { return keyboard().value("apps", Json::array()); }
    std::optional<Json> storedRule(const std::function<bool(const Json &)> &which) {
        for (const auto &rule : storedRules())
            if (which(rule))
                return rule;
        return std::nullopt;
    }
    static std::function<bool(const Json &)> triggeredBy(int modifiers, int code) {
        return [=](const Json &rule) {
            return rule["source"].value("keyCode", -1) == code &&
                   rule["source"].value("modifiers", -1) == modifiers;
        };
    }
    // Two presses of the key inside the double-press time, the modifiers held around both.
    void pressTwice(std::initializer_list<int> modifiers, int code) {
        for (int modifier : modifiers)
            control({"key", "down", std::to_string(modifier)});
        control({"key", "press", std::to_string(code)});
        control({"key", "press", std::to_string(code)});
        for (int modifier : modifiers)
            control({"key", "up", std::to_string(modifier)});
    }
    // The input fixture in front, its events cleared.
    void bringTheFixture() {
        if (!fixture) {
            fixture = &start(root() / std::string(SimDesktopFixtures::inputFixtureExecutable),
                             {fixtureOutput.path().string()});
        } else {
            control({"activate", std::to_string(fixture->pid())});
        }
        const pid_t pid = fixture->pid();
        EXPECT_TRUE(waitFor([&] { return control({"front"}).value("pid", 0) == pid; }, programTimeout));
        EXPECT_TRUE(waitFor([&] { return fixtureState().contains("x"); }, programTimeout));
        clearFixture();
    }
    void clearFixture() {
        const std::string nonce = "7C1D2E3F-4A5B-4C6D-8E9F-2000000000" + std::to_string(10 + ++commands);
        Base::Files::writeAtomically(fixtureOutput.path() / "command.json", Json{{"nonce", nonce}}.dump());
        ASSERT_TRUE(
            waitFor([&] { return fixtureState().value("commandNonce", "") == nonce; }, programTimeout));
    }
    void bringTheProgram() {
        control({"activate", std::to_string(program)});
        ASSERT_TRUE(waitFor([&] { return control({"front"}).value("pid", 0) == program; }, programTimeout));
    }
    // The key downs the fixture saw, as [key, modifier flags].
    Json fixtureKeys() {
        Json keys = Json::array();
        for (const auto &e : fixtureState().value("events", Json::array()))
            if (e.value("type", 0) == 10)
                keys.push_back(Json::array(
                    {e.value("key", 0), e.value("flags", 0) & (controlFlag | optionFlag | commandFlag)}));
        return keys;
    }

    static constexpr const char *RuleEditorSave = "keyboard-rule-save";
    std::optional<TestSupport::ProgramControls> controls;
    TestSupport::SessionProcess *fixture = nullptr;
    int commands = 0;
};

} // namespace

// A global rule made as a person makes it: "后退" chosen in the action picker, ⌃⌥H pressed into
// the recorder; saved, it is listed and counted, written to "tavrin.json" and sends ⌘[ in the
// input fixture at once. Edited to a double press, it answers two presses once; switched off,
// ⌃⌥H passes unchanged; deleted, it leaves the list, the count and the document.
TEST_F(KeyboardFlow, AGlobalRuleIsAddedWorksAtOnceAndIsEditedSwitchedOffAndDeleted) {
    open();
    const int globalRules = countNow("所有应用");
    const auto before = storedRules().size();
    newRule();
    EXPECT_TRUE(shows("keyboardRule.status", unrecorded));
    EXPECT_FALSE(controls->enabled(RuleEditorSave));
    pickAction(-5, "后退");
    // Only a shortcut action sends a recorded target.
    EXPECT_TRUE(hidden("keyboardRule.target"));
    record("keyboardRule.source", {KeyCode::Control, KeyCode::Option}, KeyCode::H);
    ASSERT_TRUE(shows("keyboardRule.source", "⌃⌥H"));
    EXPECT_TRUE(shows("keyboardRule.status", hint));
    saveRule();

    const std::string name = "按一次 ⌃⌥H → 后退";
    ASSERT_TRUE(
        waitFor([&] { return storedRule(triggeredBy(controlFlag | optionFlag, KeyCode::H)).has_value(); },
                programTimeout))
        << keyboard().dump();
    const Json rule = *storedRule(triggeredBy(controlFlag | optionFlag, KeyCode::H));
    const std::string row = "keyboard.rule." + rule.value("id", std::string());
    EXPECT_EQ(rule.value("name", ""), name);
    EXPECT_EQ(rule.value("action", ""), "back");
    EXPECT_EQ(rule.value("enabled", false), true);
    EXPECT_FALSE(rule.contains("bundleID"));
    EXPECT_TRUE(shows(row + ".name", name));
    EXPECT_TRUE(shows(row + ".summary", "按一次 ⌃⌥H  →  后退"));
    EXPECT_TRUE(counts("所有应用", globalRules + 1)) << countOf("所有应用");

    bringTheFixture();
    pressWith({KeyCode::Control, KeyCode::Option}, KeyCode::H);
    EXPECT_TRUE(waitFor(
        [&] {
            return fixtureKeys() == Json::array({{KeyCode::LeftBracket, commandFlag}});
        },
        programTimeout))
        << fixtureKeys().dump();

    // Edited: pressed twice.
    bringTheProgram();
    click(row + ".edit");
    ASSERT_TRUE(shows("keyboardRule.title", "编辑快捷键"));
    EXPECT_TRUE(shows("keyboardRule.source", "⌃⌥H"));
    EXPECT_TRUE(hidden("keyboardRule.triggerNote"));
    click("keyboardRule.doublePress");
    EXPECT_TRUE(controls->waitFor("keyboardRule.triggerNote"));
    saveRule();
    ASSERT_TRUE(waitFor([&] {
        return storedRule(triggeredBy(controlFlag | optionFlag, KeyCode::H))
                   .value_or(Json())
                   .value("trigger", "") == "doublePress";
    })) << keyboard().dump();
    EXPECT_EQ(storedRules().size(), before + 1) << "edited in place";
    bringTheFixture();
    pressTwice({KeyCode::Control, KeyCode::Option}, KeyCode::H);
    EXPECT_TRUE(waitFor(
        [&] {
            return fixtureKeys() == Json::array({{KeyCode::LeftBracket, commandFlag}});
        },
        programTimeout))
        << fixtureKeys().dump();

    // Switched off: the keys pass as typed (a switched-off rule still keeps the arrow layer's ⌃⌥H away).
    bringTheProgram();
    ASSERT_TRUE(shows(row + ".switch", "1"));
    click(row + ".switch");
    ASSERT_TRUE(waitFor([&] {
        return storedRule(triggeredBy(controlFlag | optionFlag, KeyCode::H))
                   .value_or(Json())
                   .value("enabled", true) == false;
    })) << keyboard().dump();
    EXPECT_TRUE(shows(row + ".switch", "0"));
    bringTheFixture();
    pressWith({KeyCode::Control, KeyCode::Option}, KeyCode::H);
    EXPECT_TRUE(waitFor(
        [&] {
            return fixtureKeys() == Json::array({{KeyCode::H, controlFlag | optionFlag}});
        },
        programTimeout))
        << fixtureKeys().dump();

    // Deleted, without asking.
    bringTheProgram();
    click(row + ".delete");
    EXPECT_TRUE(hidden(row + ".name"));
    EXPECT_TRUE(waitFor([&] { return storedRules().size() == before; })) << keyboard().dump();
    EXPECT_TRUE(counts("所有应用", globalRules));
}

// Application scopes added both ways a person adds them: "选择其他应用…" with a bundle chosen in
// the panel, and a bundle dropped on the sidebar from outside. Each gets its row at the end,
// selected, with the page's heading; a rule made there is bound to it and counted on its row
// alone; the search filters the list and a click on a scope clears it.
TEST_F(KeyboardFlow, ApplicationScopesByPanelAndDropKeepTheirOwnRulesCountsAndSearch) {
    open();
    const int globalRules = countNow("所有应用");
    control({"panel", "answer", "open", notes});
    click("scopes.add");
    // The menu's item pressed as Accessibility presses it: the click that matters is the panel's.
    ASSERT_TRUE(controls->waitFor("scopes.add.other"));
    EXPECT_EQ(controls->press("scopes.add.other"), 0);
    ASSERT_TRUE(waitFor([&] { return controls->findTitled("Notes").has_value(); }, std::chrono::seconds(20)))
        << control({"panel", "log"}).dump();
    EXPECT_EQ(control({"panel", "log"}).at(0)["options"]["title"], "选择应用（也可从访达拖入应用范围）");
    EXPECT_TRUE(shows("keyboard.heading", "自定义快捷键 · Notes"));
    EXPECT_TRUE(counts("Notes", 0));

    // Dragged in from outside the program and dropped on the sidebar's list.
    const auto global = controls->findTitled("所有应用");
    ASSERT_TRUE(global);
    const Json f = (*global)["frame"];
    const int x = int(f["x"].get<double>() + f["width"].get<double>() / 2);
    const int y = int(f["y"].get<double>() + f["height"].get<double>() * 3);
    const Json dropped = control(
        {"drag", std::string("file://") + mail, "--path", std::to_string(x + 600) + ",5",
         std::to_string(x) + "," + std::to_string(y - 20), std::to_string(x) + "," + std::to_string(y)});
    EXPECT_EQ(dropped.value("accepted", false), true) << dropped.dump();
    ASSERT_TRUE(waitFor([&] { return controls->findTitled("Mail").has_value(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(shows("keyboard.heading", "自定义快捷键 · Mail"));
    ASSERT_TRUE(waitFor([&] { return storedApps().size() == 2; }, programTimeout)) << keyboard().dump();
    const Json apps = storedApps();
    EXPECT_EQ(apps[0].value("path", ""), notes);
    EXPECT_EQ(apps[1].value("path", ""), mail);
    const std::string mailID = apps[1].value("id", "");

    // A rule of Mail's own.
    newRule();
    EXPECT_TRUE(shows("keyboardRule.scope", "Mail"));
    record("keyboardRule.source", {KeyCode::Control, KeyCode::Option}, KeyCode::J);
    record("keyboardRule.target", {}, KeyCode::DownArrow);
    click("keyboardRule.name");
    control({"type", "mail down"});
    EXPECT_TRUE(shows("keyboardRule.name", "mail down"));
    saveRule();
    ASSERT_TRUE(waitFor([&] {
        return storedRule(triggeredBy(controlFlag | optionFlag, KeyCode::J)).has_value();
    })) << keyboard().dump();
    const Json rule = *storedRule(triggeredBy(controlFlag | optionFlag, KeyCode::J));
    EXPECT_EQ(rule.value("bundleID", ""), mailID);
    const std::string row = "keyboard.rule." + rule.value("id", std::string());
    EXPECT_TRUE(counts("Mail", 1));
    EXPECT_TRUE(counts("Notes", 0));
    EXPECT_TRUE(counts("所有应用", globalRules));

    // The search: a word of the name in other case finds it, another letter empties the list.
    click("keyboard.search");
    control({"type", "DOWN"});
    EXPECT_TRUE(shows("keyboard.search", "DOWN"));
    EXPECT_TRUE(controls->waitFor(row + ".name"));
    control({"type", "x"});
    EXPECT_TRUE(hidden(row + ".name"));
    EXPECT_TRUE(controls->waitFor("keyboard.empty"));
    clickScope("所有应用");
    EXPECT_TRUE(shows("keyboard.heading", "自定义快捷键 · 所有应用"));
    EXPECT_TRUE(waitFor([&] { return controls->value("keyboard.search").empty(); }))
        << controls->value("keyboard.search");
    EXPECT_TRUE(hidden(row + ".name"));
    clickScope("Mail");
    EXPECT_TRUE(controls->waitFor(row + ".name"));
}

// The editor's line under the fields says what keeps a rule from being saved, in the rules' own
// words, and "保存规则" waits for it: nothing recorded, a key without a modifier, the target equal to
// the trigger, a second rule of the same key and trigger; the same key pressed twice is another rule,
// and Fn alone is a trigger.
TEST_F(KeyboardFlow, TheEditorSaysWhyARuleCannotBeSavedAndTakesDoublePressesAndFn) {
    open();
    const auto before = storedRules().size();
    newRule();
    const auto says = [&](const char *message) {
        return shows("keyboardRule.status", message) &&
               controls->waitUntil(RuleEditorSave, [&](const Json &node) {
                   return node.value("enabled", true) == (std::string(message) == hint);
               });
    };
    EXPECT_TRUE(says(unrecorded));
    record("keyboardRule.source", {}, KeyCode::K);
    ASSERT_TRUE(shows("keyboardRule.source", "K"));
    EXPECT_TRUE(says(unrecorded)) << "no target yet";
    record("keyboardRule.target", {KeyCode::Command}, KeyCode::K);
    EXPECT_TRUE(says(noModifier));
    record("keyboardRule.source", {KeyCode::Command}, KeyCode::K);
    EXPECT_TRUE(says(sameKeys));
    record("keyboardRule.source", {KeyCode::Control, KeyCode::Option}, KeyCode::K);
    EXPECT_TRUE(says(hint));
    // The sheet's own canvas, between its status line and its buttons.
    EXPECT_GT(lightness(capture("keyboard-rule-editor-light"), sheetCanvas), 200);
    saveRule();

    newRule();
    record("keyboardRule.source", {KeyCode::Control, KeyCode::Option}, KeyCode::K);
    record("keyboardRule.target", {}, KeyCode::UpArrow);
    EXPECT_TRUE(says(duplicate));
    click("keyboardRule.doublePress");
    EXPECT_TRUE(controls->waitFor("keyboardRule.triggerNote"));
    EXPECT_TRUE(says(hint)) << "the same key pressed twice is another rule";
    click("keyboardRule.singlePress");
    EXPECT_TRUE(hidden("keyboardRule.triggerNote"));
    EXPECT_TRUE(says(duplicate));

    // Fn alone, from the simulated keyboard's Fn key.
    click("keyboardRule.source");
    ASSERT_TRUE(shows("keyboardRule.source", "请按快捷键 · Esc 取消"));
    control({"fn", "down"});
    control({"fn", "up"});
    EXPECT_TRUE(shows("keyboardRule.source", "fn"));
    EXPECT_TRUE(says(hint));
    saveRule();
    ASSERT_TRUE(waitFor([&] { return storedRule(triggeredBy(0, KeyCode::Function)).has_value(); }))
        << keyboard().dump();
    EXPECT_EQ(storedRule(triggeredBy(0, KeyCode::Function))->value("trigger", "singlePress"), "singlePress");
    EXPECT_EQ(storedRules().size(), before + 2);
}

// "打开 / 切换应用" takes its application from the panel (its name and icon shown at once), and
// "打开网址 / 文件 / 文件夹" its file or folder from the other panel; both are saved with the rule
// and until they are given the editor asks for them. The sheet is seen in dark here.
TEST_F(KeyboardFlow, OpenApplicationAndOpenResourceTakeTheirTargetsFromThePanels) {
    setDark(true);
    open();
    newRule();
    pickAction(2, "打开 / 切换应用");
    EXPECT_TRUE(shows("actionParameters.application", "尚未选择目标应用"));
    EXPECT_TRUE(shows("actionParameters.hideOnRepeat", "0"));
    record("keyboardRule.source", {KeyCode::Control, KeyCode::Option}, KeyCode::N);
    EXPECT_TRUE(shows("keyboardRule.status", "请选择要打开的应用。"));
    control({"panel", "answer", "open", notes});
    click("actionParameters.chooseApplication");
    EXPECT_TRUE(shows("actionParameters.application", "Notes")) << control({"panel", "log"}).dump();
    EXPECT_TRUE(shows("keyboardRule.status", hint));
    EXPECT_LT(lightness(capture("keyboard-rule-editor-dark"), sheetCanvas), 90);
    saveRule();
    ASSERT_TRUE(waitFor([&] {
        return storedRule(triggeredBy(controlFlag | optionFlag, KeyCode::N)).has_value();
    })) << keyboard().dump();
    const Json application = *storedRule(triggeredBy(controlFlag | optionFlag, KeyCode::N));
    EXPECT_EQ(application.value("action", ""), "openApplication");
    EXPECT_EQ(application.value("resource", ""), notes);
    EXPECT_FALSE(application.value("applicationBundleID", "").empty());
    EXPECT_FALSE(application.contains("hideOnRepeat")) << "an untouched switch stores nothing";
    const Json panels = control({"panel", "log"});
    EXPECT_EQ(panels.at(0)["options"]["title"], "选择目标应用");
    EXPECT_EQ(panels.at(0)["options"]["multiple"], false);

    newRule();
    pickAction(3, "打开网址 / 文件 / 文件夹");
    record("keyboardRule.source", {KeyCode::Control, KeyCode::Option}, KeyCode::P);
    EXPECT_TRUE(shows("keyboardRule.status", "请选择文件、文件夹，或填写完整的 http(s) 网址。"));
    control({"panel", "answer", "open", "/Applications"});
    click("actionParameters.chooseResource");
    EXPECT_TRUE(shows("actionParameters.resource", "/Applications"));
    EXPECT_TRUE(shows("keyboardRule.status", hint));
    saveRule();
    ASSERT_TRUE(waitFor([&] {
        return storedRule(triggeredBy(controlFlag | optionFlag, KeyCode::P)).has_value();
    })) << keyboard().dump();
    const Json resource = *storedRule(triggeredBy(controlFlag | optionFlag, KeyCode::P));
    EXPECT_EQ(resource.value("action", ""), "openResource");
    EXPECT_EQ(resource.value("resource", ""), "/Applications");
    EXPECT_FALSE(resource.contains("applicationBundleID"));
    EXPECT_EQ(control({"panel", "log"}).at(1)["options"]["folders"], true);
}

// The tallest rule sheet ("打开 / 切换应用" pressed twice, with its application) on
// the 1440 × 900 display: it ends above the Dock with "启用这条规则", 取消 and 保存规则 in view,
// its body scrolls under the wheel, and the rule is saved by a click on the button.
class KeyboardFlowOnALaptop : public KeyboardFlow {
protected:
    Json sessionConfiguration() const override {
        return onALaptopDisplay(KeyboardFlow::sessionConfiguration());
    }
};

TEST_F(KeyboardFlowOnALaptop, TheTallestRuleSheetStaysOnTheScreenItsBodyScrollsAndItsButtonsWork) {
    open();
    newRule();
    pickAction(2, "打开 / 切换应用");
    click("keyboardRule.doublePress");
    ASSERT_TRUE(controls->waitFor("keyboardRule.triggerNote"));
    record("keyboardRule.source", {KeyCode::Control, KeyCode::Option}, KeyCode::N);
    control({"panel", "answer", "open", notes});
    click("actionParameters.chooseApplication");
    ASSERT_TRUE(shows("keyboardRule.status", hint));
    std::string failing;
    EXPECT_TRUE(sheetFits({"keyboardRule.enabled", "取消", RuleEditorSave, "keyboardRule.status"}, failing))
        << failing;

    // The wheel over the sheet brings the note, the body's last field, up.
    const QRect sheet = sheetFrame();
    const auto noteTop = [&] { return (*controls->find("keyboardRule.note"))["frame"]["y"].get<double>(); };
    const double before = noteTop();
    control({"pointer", std::to_string(sheet.center().x()), std::to_string(sheet.top() + 200)});
    EXPECT_TRUE(waitFor([&] {
        control({"scroll", "lines", "-3"});
        return noteTop() < before;
    })) << "the note stays at "
        << before;

    const auto enabled = controls->centre("keyboardRule.enabled");
    ASSERT_TRUE(enabled);
    clickAtScreen(enabled->x, enabled->y);
    ASSERT_TRUE(shows("keyboardRule.enabled", "0"));
    saveRule();
    ASSERT_TRUE(waitFor([&] {
        return storedRule(triggeredBy(controlFlag | optionFlag, KeyCode::N)).has_value();
    })) << keyboard().dump();
    const Json saved = *storedRule(triggeredBy(controlFlag | optionFlag, KeyCode::N));
    EXPECT_EQ(saved.value("trigger", ""), "doublePress");
    EXPECT_EQ(saved.value("enabled", true), false);
    EXPECT_EQ(saved.value("resource", ""), notes);
}
