/*
 * Checks the mouse gesture settings: default values and presets, the message validation gives for
 * each bad setting, the JSON form, and when two rules count as the same gesture. Most tests start
 * from the presets, change one copy and look at the outcome, so the preset order and patterns
 * pinned in the first test are what the later cases build on. Tables of small edit functions drive
 * the validation and decoding tests, and each failure prints the case's description.
 */
#include "Sorvik/MouseGestureConfiguration.h"

#include "LunketCore/ConfigurationError.h"
#include "StrokeFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

using namespace Sorvik;
using Domvel::Action;
using SorvikTests::circle;
using SorvikTests::polyline;

namespace {

const std::string note = "默认关闭。按住右键画出轨迹，松开执行；应用需支持对应动作。";

// The result of make is dereferenced unchecked, so the points must form a stroke at a start
// distance of 28, the default minimumDistance.
MouseStroke recorded(const std::vector<MousePoint> &points) {
    return *MouseStroke::make(points, 28);
}

// An empty string means the configuration passed. Only ConfigurationError is turned into text;
// another exception would escape and fail the test.
std::string validationMessage(const MouseGestureConfiguration &configuration) {
    try {
        configuration.validate();
        return "";
    } catch (const LunketCore::ConfigurationError &error) {
        return error.description();
    }
}

// Goes through written text and not just the JSON value, so number formatting and string escaping
// are covered too.
MouseGestureConfiguration roundTrip(const MouseGestureConfiguration &configuration) {
    const auto value = Base::Json::parse(Base::Json::write(configuration.toJson()));
    return MouseGestureConfiguration::fromJson(Base::Json::Reader(value));
}

} // namespace

TEST(MouseGestureConfiguration, DefaultsAndPresets) {
    const MouseGestureConfiguration defaults;
    EXPECT_EQ(defaults.version, 1);
    EXPECT_FALSE(defaults.enabled);
    EXPECT_TRUE(defaults.showTrail);
    EXPECT_EQ(defaults.minimumDistance, 28);
    EXPECT_TRUE(defaults.apps.empty());
    EXPECT_TRUE(defaults.rules.empty());

    const auto presets = MouseGestureConfiguration::presets();
    const struct {
        const char *name, *pattern;
        Action action;
    } expected[] = {
        {"后退", "R", Action::back},
        {"前进", "L", Action::forward},
        {"新建标签", "U", Action::newTab},
        {"关闭标签", "D,R", Action::closeTab},
        {"最小化窗口", "DL", Action::minimize},
        {"恢复窗口", "UR", Action::restore},
        {"切换全屏", "DR,UR", Action::fullscreen},
        {"调度中心", "UR,DR", Action::missionControl},
    };
    // This has to stop the test on a mismatch, because the loop uses the same index for both
    // lists.
    ASSERT_EQ(presets.rules.size(), std::size(expected));
    for (std::size_t i = 0; i < presets.rules.size(); ++i) {
        const auto &rule = presets.rules[i];
        EXPECT_EQ(rule.name, expected[i].name);
        EXPECT_EQ(rule.pattern.rawValue(), expected[i].pattern);
        EXPECT_EQ(rule.action, expected[i].action);
        EXPECT_EQ(rule.bundleID, "*");
        EXPECT_EQ(rule.button, MouseGestureButton::right);
        EXPECT_EQ(rule.modifiers, 0u);
        EXPECT_FALSE(rule.enabled);
        EXPECT_FALSE(rule.recordedStroke);
        EXPECT_EQ(rule.shortcut, LunketCore::Shortcut());
        EXPECT_EQ(rule.resource, "");
        EXPECT_FALSE(rule.applicationBundleID);
        EXPECT_FALSE(rule.hideOnRepeat);
        EXPECT_EQ(rule.note, note);
    }
    // A label shows one arrow for each part of the pattern, joined by a space: "U" gives one,
    // "DR,UR" gives two.
    EXPECT_EQ(presets.rules[2].gestureLabel(), "↑");
    EXPECT_EQ(presets.rules[6].gestureLabel(), "↘ ↗");
    EXPECT_NE(MouseGestureConfiguration::presets().rules[0].id, presets.rules[0].id) << "fresh identities";
    EXPECT_EQ(validationMessage(defaults), "");
    // The presets must pass together, so no two of them may share an id or a trigger.
    EXPECT_EQ(validationMessage(presets), "");
}

TEST(MouseGestureRule, NewRuleAndDerivedValues) {
    MouseGestureRule rule("新手势", MousePattern::down, Action::newTab);
    EXPECT_FALSE(rule.enabled);
    EXPECT_EQ(rule.bundleID, "*");
    EXPECT_EQ(rule.gestureLabel(), "↓");
    // Without a recording, the stroke is made from the pattern's preview, here with a start
    // distance of 0.1 because make would otherwise be given the 28 meant for drawn points.
    EXPECT_EQ(rule.stroke(), *MouseStroke::make(MousePattern(MousePattern::down).preview(), 0.1));
    // A recording takes over both the label and the stroke, although the rule still holds its down
    // pattern.
    rule.recordedStroke = recorded(circle({100, 100}, 50));
    EXPECT_EQ(rule.gestureLabel(), "已录制轨迹");
    EXPECT_EQ(rule.stroke(), *rule.recordedStroke);
}

TEST(MouseGestureConfiguration, ValidationMessagesInOrder) {
    const std::string badVersion = "鼠标手势配置版本或启动距离无效。";
    const std::string duplicate = "存在重复的应用或规则。";
    const std::string badStroke = "录制轨迹无效，请重新录制。";
    const std::string noApp = "规则引用的应用不存在。";
    const std::string badModifiers = "不支持此修饰键。";
    const std::string sameTrigger = "此应用内已有相同按钮、修饰键和轨迹的规则，请编辑原规则。";
    const std::string noShortcut = "请录制要执行的快捷键。";
    const std::string noApplication = "请选择要打开的应用。";
    // Each comparison with NaN is false, so a check that only rejects values below 16 or above 100
    // would let it through; this case guards against that.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const LunketCore::AppScope finder{"com.apple.finder", "访达", "/System/Library/CoreServices/Finder.app"};

    using Change = std::function<void(MouseGestureConfiguration &)>;
    // Makes a change that appends one rule. The default pattern, down-right, is no preset's whole
    // pattern, and the back action needs no further data, so an unedited rule is valid and a
    // failure comes from the edit or the arguments given.
    const auto add = [](std::function<void(MouseGestureRule &)> edit,
                        MousePattern pattern = MousePattern::downRight,
                        Action action = Action::back) -> Change {
        // Captures by copy, since the returned function runs long after the arguments of add are
        // gone.
        return [=](MouseGestureConfiguration &c) {
            MouseGestureRule rule("规则", pattern, action);
            edit(rule);
            c.rules.push_back(rule);
        };
    };
    const auto none = [](MouseGestureRule &) {};
    // Where a case breaks two rules at once, the expected message shows which check comes first:
    // ids, then stroke, scope, trigger, and last the data the action needs.
    const struct {
        const char *what;
        Change change;
        std::string expected;
    } cases[] = {
        {"start distance 16", [](MouseGestureConfiguration &c) { c.minimumDistance = 16; }, ""},
        {"start distance 100", [](MouseGestureConfiguration &c) { c.minimumDistance = 100; }, ""},
        {"start distance 15.9", [](MouseGestureConfiguration &c) { c.minimumDistance = 15.9; }, badVersion},
        {"start distance 100.1", [](MouseGestureConfiguration &c) { c.minimumDistance = 100.1; }, badVersion},
        {"start distance NaN", [=](MouseGestureConfiguration &c) { c.minimumDistance = nan; }, badVersion},
        {"start distance infinite", [=](MouseGestureConfiguration &c) { c.minimumDistance = inf; },
         badVersion},
        {"version 2", [](MouseGestureConfiguration &c) { c.version = 2; }, badVersion},
        {"two apps with one id",
         [=](MouseGestureConfiguration &c) {
             c.apps = {finder, finder};
             // The names differ but the id does not, so apps are told apart by id alone.
             c.apps[1].name = "Other";
         },
         duplicate},
        {"two rules with one id, before any rule check",
         [](MouseGestureConfiguration &c) {
             // The copy keeps the id of the first preset. Its modifier 0x800000 would be refused
             // by itself, as the Fn case shows, so getting the duplicate message proves that ids
             // are compared first.
             auto copy = c.rules[0];
             copy.pattern = MousePattern::downRight;
             copy.modifiers = 0x800000;
             c.rules.push_back(copy);
         },
         duplicate},
        {"a recording that is not a stroke", add([](MouseGestureRule &r) {
             r.recordedStroke = MouseStroke({{0, 0}, {1, 1}});
         }),
         badStroke},
        {"the stroke is checked before the scope", add([](MouseGestureRule &r) {
             // Having 64 points is not enough: these are all the same point. The unknown scope
             // would give its own message if it were checked earlier.
             r.recordedStroke = MouseStroke(std::vector<MousePoint>(64));
             r.bundleID = "com.example.gone";
         }),
         badStroke},
        {"a scope not among the apps", add([](MouseGestureRule &r) { r.bundleID = "com.apple.finder"; }),
         noApp},
        {"a scope among the apps",
         [=](MouseGestureConfiguration &c) {
             c.apps.push_back(finder);
             // add only returns a function, so it is called at once on this configuration.
             add([](MouseGestureRule &r) { r.bundleID = "com.apple.finder"; })(c);
         },
         ""},
        {"Command", add([](MouseGestureRule &r) { r.modifiers = 0x100000; }), ""},
        {"Fn", add([](MouseGestureRule &r) { r.modifiers = 0x800000; }), badModifiers},
        {"the same trigger as a preset, both disabled", add(none, MousePattern::up), sameTrigger},
        {"the same pattern with Shift",
         add([](MouseGestureRule &r) { r.modifiers = 0x20000; }, MousePattern::up), ""},
        {"the same pattern on the middle button",
         add([](MouseGestureRule &r) { r.button = MouseGestureButton::middle; }, MousePattern::up), ""},
        {"the same pattern in an application",
         [=](MouseGestureConfiguration &c) {
             c.apps.push_back(finder);
             add([](MouseGestureRule &r) { r.bundleID = "com.apple.finder"; }, MousePattern::up)(c);
         },
         ""},
        {"a recorded straight line next to the pattern R", add([](MouseGestureRule &r) {
             // A line from x = 10 to x = 210 at constant y has the shape of the first preset, "R".
             // The rule's own pattern is down-right, so the clash can only come from the
             // recording.
             r.recordedStroke = recorded(polyline({{10, 40}, {210, 40}}));
         }),
         sameTrigger},
        {"a recorded circle next to the pattern R", add([](MouseGestureRule &r) {
             // The circle resembles no preset, so the rule is accepted beside them.
             r.recordedStroke = recorded(circle({300, 300}, 80));
         }),
         ""},
        {"a shortcut without a recorded key", add(none, MousePattern::downRight, Action::shortcut),
         noShortcut},
        {"a shortcut with a key",
         add([](MouseGestureRule &r) { r.shortcut = LunketCore::Shortcut(40, 0x100000, "K"); },
             MousePattern::downRight, Action::shortcut),
         ""},
        {"an application action without an application",
         add(none, MousePattern::downRight, Action::openApplication), noApplication},
        {"an application action with one",
         add([](MouseGestureRule &r) { r.applicationBundleID = "com.apple.Safari"; }, MousePattern::downRight,
             Action::openApplication),
         ""},
        {"the trigger is checked before the action", add(none, MousePattern::up, Action::openApplication),
         sameTrigger},
        // The check looks at later rules as well, so the first rule fails on the trigger before its
        // own shortcut is looked at.
        {"a later rule with the same trigger",
         [=](MouseGestureConfiguration &c) {
             // With the presets gone, only the two rules added below can clash with each other.
             c.rules.clear();
             add(none, MousePattern::downRight, Action::shortcut)(c);
             add(none, MousePattern::downRight, Action::back)(c);
         },
         sameTrigger},
    };
    for (const auto &c : cases) {
        // A fresh set of presets for each case keeps one change from reaching the next.
        auto configuration = MouseGestureConfiguration::presets();
        c.change(configuration);
        EXPECT_EQ(validationMessage(configuration), c.expected) << c.what;
    }
}

TEST(MouseGestureConfiguration, JsonRoundTripIsExact) {
    auto configuration = MouseGestureConfiguration::presets();
    configuration.enabled = true;
    // Fractions such as 31.7 have no exact binary form, so equality after rereading shows that
    // numbers are written with enough digits.
    configuration.minimumDistance = 31.7;
    configuration.apps.push_back({"com.apple.Safari", "Safari", "/Applications/Safari.app"});
    MouseGestureRule rule("画圈", MousePattern::l, Action::openApplication);
    rule.bundleID = "com.apple.Safari";
    rule.button = MouseGestureButton::middle;
    rule.recordedStroke = recorded(circle({123.4, 567.8}, 91.3));
    // Two modifier bits at once, 0x100000 and 0x40000, must survive as one number.
    rule.modifiers = 0x140000;
    rule.shortcut = LunketCore::Shortcut::stored(4, 0x800000, "H");
    rule.resource = "/Applications/Notes.app";
    rule.applicationBundleID = "com.apple.Notes";
    // False is not the same as unset here: the key must be written for false and left out when
    // there is no value, as the checks below show.
    rule.hideOnRepeat = false;
    // The quotes and the slash exercise string escaping.
    rule.note = "a/b \"c\"";
    configuration.rules.push_back(rule);

    const auto reread = roundTrip(configuration);
    EXPECT_EQ(reread, configuration);
    // Comparing the text as well shows that writing a reread configuration changes nothing in the
    // output.
    EXPECT_EQ(Base::Json::write(reread.toJson()), Base::Json::write(configuration.toJson()));

    const auto json = configuration.toJson();
    const auto &preset = json["rules"][0];
    EXPECT_EQ(preset["button"], 1);
    EXPECT_EQ(preset["pattern"], "R");
    EXPECT_EQ(preset["action"], "back");
    EXPECT_FALSE(preset.contains("recordedStroke"));
    EXPECT_FALSE(preset.contains("applicationBundleID"));
    EXPECT_FALSE(preset.contains("hideOnRepeat"));
    // The eight presets take indexes 0 to 7, so the added rule is at 8.
    const auto &own = json["rules"][8];
    EXPECT_EQ(own["button"], 2);
    EXPECT_EQ(own["hideOnRepeat"], false);
    // A recording is stored as 64 points, each an array of two numbers.
    EXPECT_EQ(own["recordedStroke"]["points"].size(), 64u);
    EXPECT_EQ(own["recordedStroke"]["points"][0].size(), 2u);
}

TEST(MouseGestureConfiguration, JsonDecodingFailures) {
    const auto base = MouseGestureConfiguration::presets().toJson();
    // Only DecodeError counts as a refusal; an exception of another type fails the test instead of
    // passing for one.
    const auto decodes = [](const Base::Json::Value &value) {
        try {
            MouseGestureConfiguration::fromJson(Base::Json::Reader(value));
            return true;
        } catch (const Base::Json::DecodeError &) {
            return false;
        }
    };
    // If the unedited presets did not decode, the refusals expected below would prove nothing
    // about the edits.
    ASSERT_TRUE(decodes(base));

    using Edit = std::function<void(Base::Json::Value &)>;
    const struct {
        const char *what;
        Edit edit;
        bool decodes;
    } cases[] = {
        {"a rule without note", [](Base::Json::Value &j) { j["rules"][0].erase("note"); }, false},
        {"a rule with a null name", [](Base::Json::Value &j) { j["rules"][0]["name"] = nullptr; }, false},
        {"button 3", [](Base::Json::Value &j) { j["rules"][0]["button"] = 3; }, false},
        {"button \"1\"", [](Base::Json::Value &j) { j["rules"][0]["button"] = "1"; }, false},
        {"pattern d,r", [](Base::Json::Value &j) { j["rules"][0]["pattern"] = "d,r"; }, false},
        {"action Back", [](Base::Json::Value &j) { j["rules"][0]["action"] = "Back"; }, false},
        {"an id that is no UUID", [](Base::Json::Value &j) { j["rules"][0]["id"] = "42"; }, false},
        {"modifiers -1", [](Base::Json::Value &j) { j["rules"][0]["modifiers"] = -1; }, false},
        {"a point of three numbers",
         [](Base::Json::Value &j) {
             j["rules"][0]["recordedStroke"] = {{"points", {{0, 0, 0}}}};
         },
         false},
        {"a config without showTrail", [](Base::Json::Value &j) { j.erase("showTrail"); }, false},
        {"a config without apps", [](Base::Json::Value &j) { j.erase("apps"); }, false},
        {"version 1.5", [](Base::Json::Value &j) { j["version"] = 1.5; }, false},
        {"null optionals",
         [](Base::Json::Value &j) {
             // For an optional field null means the same as a missing key, whereas the null name
             // above is refused because a name is required.
             j["rules"][0]["recordedStroke"] = nullptr;
             j["rules"][0]["applicationBundleID"] = nullptr;
             j["rules"][0]["hideOnRepeat"] = nullptr;
         },
         true},
        {"unknown keys",
         [](Base::Json::Value &j) {
             // Unknown keys are skipped both in a rule and at the top level.
             j["rules"][0]["colour"] = "red";
             j["extra"] = 1;
         },
         true},
        {"a recording of integers and any length",
         [](Base::Json::Value &j) {
             // Decoding checks the form of the points but not whether they make a stroke; that is
             // left to validate, which refuses a two-point recording in the test above.
             j["rules"][0]["recordedStroke"] = {{"points", {{0, 1}, {2, 3}, {4, 5}}}};
         },
         true},
    };
    for (const auto &c : cases) {
        auto value = base;
        c.edit(value);
        EXPECT_EQ(decodes(value), c.decodes) << c.what;
    }

    auto value = base;
    value["rules"][0]["recordedStroke"] = nullptr;
    value["rules"][0]["id"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    const auto rule = MouseGestureConfiguration::fromJson(Base::Json::Reader(value)).rules[0];
    EXPECT_FALSE(rule.recordedStroke);
    // An id is accepted in lower case and written back in upper case.
    EXPECT_EQ(rule.toJson()["id"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST(MouseGestureRule, SameShapeAndSameTrigger) {
    // 64 points evenly spaced from x = 0 to x = 63/63 = 1, all at y = 0: a straight stroke to the
    // right.
    std::vector<MousePoint> line;
    for (int k = 0; k < 64; ++k)
        line.push_back({k / 63.0, 0});
    const auto withLifted = [&](double amount) {
        auto points = line;
        // Lifts indexes 0, 8, 16 and so on up to 56, which is eight of the 64 points.
        for (int i = 0; i < 64; i += 8)
            points[i].y = amount;
        return MouseStroke(points);
    };
    // Eight points lifted by 0.64 are exactly 0.08 away on average.
    ASSERT_EQ(MouseStroke(line).distance(withLifted(0.64)), 0.08);

    // The pattern is up on purpose: it differs from the recorded line to the right, so a match
    // with a right rule can only come from the recording.
    const auto recordedAs = [](MouseStroke stroke) {
        MouseGestureRule rule("录制", MousePattern::up, Action::back);
        rule.recordedStroke = std::move(stroke);
        return rule;
    };
    const MouseGestureRule right("R", MousePattern::right, Action::back);
    const MouseGestureRule alsoRight("R2", MousePattern::right, Action::forward);
    const MouseGestureRule up("U", MousePattern::up, Action::back);
    EXPECT_TRUE(right.sameShape(alsoRight));
    EXPECT_FALSE(right.sameShape(up));
    EXPECT_TRUE(recordedAs(MouseStroke(line)).sameShape(right)) << "a recording against a preview";
    EXPECT_FALSE(recordedAs(MouseStroke(line)).sameShape(up))
        << "the recorded rule's own pattern does not count";
    // The limit itself is excluded: 8 * 0.6399 / 64 = 0.0799875 still counts as the same shape,
    // while 0.08 does not.
    EXPECT_TRUE(recordedAs(MouseStroke(line)).sameShape(recordedAs(withLifted(0.6399))));
    EXPECT_FALSE(recordedAs(MouseStroke(line)).sameShape(recordedAs(withLifted(0.64))));
    // Two empty recordings match nothing, not even each other.
    EXPECT_FALSE(recordedAs(MouseStroke()).sameShape(recordedAs(MouseStroke()))) << "invalid recordings";

    // The names and actions differ, so neither is part of the trigger.
    EXPECT_TRUE(right.sameTrigger(alsoRight));
    // Edits a copy of a rule that already shares the trigger, so the edited field alone decides
    // the result.
    const auto changed = [&](auto change) {
        auto rule = alsoRight;
        change(rule);
        return right.sameTrigger(rule);
    };
    EXPECT_FALSE(changed([](MouseGestureRule &r) { r.bundleID = "com.apple.finder"; }));
    EXPECT_FALSE(changed([](MouseGestureRule &r) { r.button = MouseGestureButton::middle; }));
    EXPECT_FALSE(changed([](MouseGestureRule &r) { r.modifiers = 0x40000; }));
    // Being enabled is not part of the trigger, so a disabled rule still clashes with an enabled
    // one.
    EXPECT_TRUE(changed([](MouseGestureRule &r) { r.enabled = true; }));
}
