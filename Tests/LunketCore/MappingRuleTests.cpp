/*
 * Checks how a keyboard rule is validated, described, compared with other rules and carried
 * through JSON, along with the small trigger and scope types it uses. The rule helper builds an
 * enabled rule with a fixed target, and the tests then overwrite public fields to reach the state
 * each case needs. Validation cases call validationError, first with no other rules and then with
 * a list of them, so a rule's own faults and its conflicts are checked apart. The JSON tests all
 * start from one minimal text and change single keys. They read it under a fixed root path, which
 * lets them check which field an error names.
 */
#include "LunketCore/AppScope.h"
#include "LunketCore/KeyboardTrigger.h"
#include "LunketCore/MappingRule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Domvel::Action;
using LunketCore::AppScope;
using LunketCore::KeyboardTrigger;
using LunketCore::MappingRule;
using LunketCore::Shortcut;

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace MappingRuleTests {

namespace {

// These four bits survive the masking in the Shortcut constructor, while fnFlag does not. The JSON
// texts below write the same values in decimal: 262144 is control and 1048576 is command.
constexpr std::uint64_t shift = 0x20000, control = 0x40000, option = 0x80000, command = 0x100000;
constexpr std::uint64_t fnFlag = 0x800000;

// The messages are compared in full, so rewording one in the validator means changing it here too.
const std::string needsModifier = "触发快捷键需要包含修饰键，或单独使用 Fn。";
const std::string sameAsTarget = "触发快捷键和目标快捷键不能相同。";
const std::string chooseApp = "请选择要打开的应用。";
const std::string duplicate = "此应用范围内已有相同按键和触发方式的规则，请编辑现有规则。";

// Only the low byte of n is kept, so 1 and 257 would give the same id. Distinct ids matter in the
// conflict tests because a rule is never in conflict with one that has its own id.
Base::Uuid uuid(int n) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = static_cast<std::uint8_t>(n);
    return Base::Uuid(bytes);
}

// The target is always command with key 0, so a source with the same key and modifiers trips the
// same-as-target check. Leaving out bundleID makes a global rule, which is not the same scope as
// an empty string.
MappingRule rule(int id, Shortcut source, std::optional<std::string> bundleID = std::nullopt) {
    return MappingRule(uuid(id), "rule", std::move(bundleID), std::move(source), Shortcut(0, command, "A"),
                       true, std::nullopt);
}

// The second Reader argument is the path of the root value. Error texts begin with it, followed by
// the name of the failing field.
MappingRule decode(const std::string &json) {
    const auto value = Base::Json::parse(json);
    return MappingRule::fromJson(Base::Json::Reader(value, "keyboard.rules[0]"));
}

// An empty result means the text decoded without error. Exceptions of other types are not caught
// here and fail the test that called.
std::string decodeError(const std::string &json) {
    try {
        decode(json);
    } catch (const Base::Json::DecodeError &error) {
        return error.description();
    }
    return "";
}

// Holds the five required fields and none of the seven optional ones. Source and target share key
// 33 and differ only in modifiers. The id is in lower case on purpose: it is written back in upper
// case.
const std::string minimal = R"({
  "id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
  "name": "后退",
  "source": {"keyCode": 33, "modifiers": 262144, "keyLabel": "["},
  "target": {"keyCode": 33, "modifiers": 1048576, "keyLabel": "["},
  "enabled": false
})";

} // namespace

TEST(KeyboardTrigger, CasesTitlesAndNames) {
    const auto &all = KeyboardTrigger::allCases();
    // The size check must be an ASSERT, because the lines after it index the list.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], KeyboardTrigger::singlePress);
    EXPECT_EQ(all[1], KeyboardTrigger::doublePress);
    EXPECT_EQ(all[0].rawValue(), "singlePress");
    EXPECT_EQ(all[1].rawValue(), "doublePress");
    EXPECT_EQ(all[0].title(), "按一次");
    EXPECT_EQ(all[1].title(), "连按两次");
    EXPECT_EQ(KeyboardTrigger::fromRawValue("doublePress"), KeyboardTrigger::doublePress);
    // Raw values are matched with exact case, and an unknown one gives no value instead of an
    // exception.
    EXPECT_EQ(KeyboardTrigger::fromRawValue("SinglePress"), std::nullopt);
}

TEST(AppScope, JsonRoundTripAndRequiredKeys) {
    const AppScope scope{"com.example.editor", "编辑器", "/Applications/Editor.app"};
    const auto json = scope.toJson();
    EXPECT_EQ(Base::Json::write(json, {.compact = true}),
              R"({"id":"com.example.editor","name":"编辑器","path":"/Applications/Editor.app"})");
    EXPECT_EQ(AppScope::fromJson(Base::Json::Reader(json)), scope);
    EXPECT_NE(scope, (AppScope{"com.example.editor", "编辑器", "/Applications/Other.app"}));

    // In turn: a missing id, a null name, a number as path, and a text that is not an object. A
    // missing field and one of the wrong type fail alike.
    for (const char *bad : {R"({"name": "n", "path": "p"})", R"({"id": "i", "name": null, "path": "p"})",
                            R"({"id": "i", "name": "n", "path": 1})", R"("i")"}) {
        const auto value = Base::Json::parse(bad);
        EXPECT_THROW(AppScope::fromJson(Base::Json::Reader(value)), Base::Json::DecodeError) << bad;
    }
}

// The constructor leaves these five optionals unset, and the effective accessors fill in the
// defaults. Code that reads action or trigger directly therefore has to cope with an absent value.
TEST(MappingRule, NewRuleSendsItsTargetOnASinglePress) {
    const MappingRule made(uuid(1), "复制", "com.example.x", Shortcut(8, control, "C"),
                           Shortcut(8, command, "C"), true, "备注");
    EXPECT_EQ(made.action, std::nullopt);
    EXPECT_EQ(made.resource, std::nullopt);
    EXPECT_EQ(made.applicationBundleID, std::nullopt);
    EXPECT_EQ(made.hideOnRepeat, std::nullopt);
    EXPECT_EQ(made.trigger, std::nullopt);
    EXPECT_EQ(made.effectiveAction(), Action::shortcut);
    EXPECT_EQ(made.effectiveTrigger(), KeyboardTrigger::singlePress);
}

TEST(MappingRule, Summaries) {
    auto doublePress = rule(1, Shortcut(40, control | option, "K"));
    doublePress.trigger = KeyboardTrigger::doublePress;
    EXPECT_EQ(doublePress.triggerSummary(), "连按两次 ⌃⌥K");

    // An absent trigger must read the same as an explicit single press, so the summary is checked
    // before and after setting it.
    auto single = rule(2, Shortcut(123, command, "←"));
    single.target = Shortcut(8, command | shift, "C");
    EXPECT_EQ(single.triggerSummary(), "按一次 ⌘←");
    EXPECT_EQ(single.actionSummary(), "发送 ⇧⌘C");
    single.trigger = KeyboardTrigger::singlePress;
    EXPECT_EQ(single.triggerSummary(), "按一次 ⌘←");
    // A window action replaces the summary but leaves target alone, which is why the same shortcut
    // text returns once the action is shortcut again.
    single.action = Action::leftHalf;
    EXPECT_EQ(single.actionSummary(), "窗口左半屏");
    single.action = Action::shortcut;
    EXPECT_EQ(single.actionSummary(), "发送 ⇧⌘C");
}

// The modifier check runs first, and what follows depends on the action. Only a rule that sends a
// shortcut is compared with its target, whether that action is absent or explicit. Opening an
// application or a resource has its own check instead.
TEST(MappingRule, OwnChecksInOrder) {
    struct Case {
        const char *name;
        MappingRule rule;
        std::optional<std::string> error;
    };
    auto bareKey = rule(1, Shortcut(0, 0, "A"));
    bareKey.target = Shortcut(0, 0, "A"); // also its own target: the first check decides
    // Key 63 without modifiers is the one bare key accepted here.
    auto fnAlone = rule(1, Shortcut(63, 0, "fn"));
    // stored() skips the mask, so the modifiers stay nonzero and the rule is not treated as a bare
    // key. The constructor would drop the bit and give the same input as the bare key case.
    auto fnFlagOnly = rule(1, Shortcut::stored(0, fnFlag, "A"));
    auto sameTarget = rule(1, Shortcut(0, command, "A"));
    auto sameTargetOtherLabel = rule(1, Shortcut(0, command, "a"));
    // The label and the fn bit both differ from the source, yet the two still count as the same
    // shortcut because the comparison uses only the key code and the masked modifiers.
    sameTargetOtherLabel.target = Shortcut::stored(0, command | fnFlag, "Key 0");
    // Each copy builds on the one before. This one keeps the equal target, to show that the
    // missing application is reported and the target is not looked at.
    auto appSameTarget = sameTarget;
    appSameTarget.action = Action::openApplication;
    auto appSameTargetWithBundle = appSameTarget;
    appSameTargetWithBundle.applicationBundleID = "com.example.x";
    auto explicitShortcut = sameTarget;
    explicitShortcut.action = Action::shortcut;
    auto resourceRule = rule(1, Shortcut(31, command | option, "O"));
    resourceRule.action = Action::openResource;
    resourceRule.resource = "mailto:a@b";
    // Target equals source and the resource is no usable address, yet the rule passes, since a
    // window action reads neither field.
    auto windowRule = rule(1, Shortcut(123, control | option, "←"));
    windowRule.action = Action::leftHalf;
    windowRule.target = windowRule.source;
    windowRule.resource = "%%";

    const Case cases[] = {
        {"bare key", bareKey, needsModifier},
        {"Fn alone", fnAlone, std::nullopt},
        {"only a bit outside the mask", fnFlagOnly, std::nullopt},
        {"source is the target", sameTarget, sameAsTarget},
        {"labels and stray bits do not count", sameTargetOtherLabel, sameAsTarget},
        {"explicit shortcut action", explicitShortcut, sameAsTarget},
        {"an action is judged by its own check", appSameTarget, chooseApp},
        {"a valid action ignores the target", appSameTargetWithBundle, std::nullopt},
        {"resource check", resourceRule, "请选择文件、文件夹，或填写完整的 http(s) 网址。"},
        {"other actions ignore target and resource", windowRule, std::nullopt},
    };
    // With an empty list no conflict can arise, so a message can only come from the rule's own
    // checks.
    for (const auto &c : cases)
        EXPECT_EQ(c.rule.validationError({}), c.error) << c.name;
}

// A conflict needs four things at once: the same scope, matching keys, the same effective trigger
// and a different id. The cases change one of these at a time.
TEST(MappingRule, ConflictsWithinOneScope) {
    const Shortcut key(40, control | option, "K");
    const auto subject = rule(1, key);
    // The different label and the extra fn bit do not hide the clash, because keys are compared
    // with the mask applied.
    auto explicitSingle = rule(2, Shortcut::stored(40, control | option | fnFlag, "k"));
    explicitSingle.trigger = KeyboardTrigger::singlePress;
    explicitSingle.enabled = false; // enabled or not, it holds the key
    auto doublePress = rule(3, key);
    doublePress.trigger = KeyboardTrigger::doublePress;
    const auto scoped = rule(4, key, "com.example.x");
    const auto emptyScope = rule(5, key, "");
    const auto otherKey = rule(6, Shortcut(40, control | shift, "K"));
    // Same id but different content, which shows that a rule is recognised as itself by id and not
    // by comparing all fields.
    auto sameIdOtherName = subject;
    sameIdOtherName.name = "itself";

    struct Case {
        const char *name;
        MappingRule rule;
        std::vector<MappingRule> others;
        std::optional<std::string> error;
    };
    auto scopedDouble = scoped;
    scopedDouble.id = uuid(7);
    scopedDouble.trigger = KeyboardTrigger::doublePress;
    // The new id is essential: with the copied id 4 this rule would be taken for scoped itself and
    // no conflict would be found.
    auto scopedTwin = scoped;
    scopedTwin.id = uuid(8);
    // Where several other rules are listed, each one is harmless for its own reason. For the
    // double press, subject has another trigger, scopedDouble another scope, and the last is the
    // rule itself.
    const Case cases[] = {
        {"absent and explicit single press conflict", subject, {explicitSingle}, duplicate},
        {"single and double press coexist", subject, {doublePress}, std::nullopt},
        {"double press meets double press", doublePress, {subject, scopedDouble, doublePress}, std::nullopt},
        {"global and scoped rules coexist", subject, {scoped, emptyScope}, std::nullopt},
        {"two rules of one scope conflict", scoped, {subject, scopedTwin}, duplicate},
        {"an empty bundle id is a scope of its own", emptyScope, {subject, scoped}, std::nullopt},
        {"other keys do not conflict", subject, {otherKey, doublePress, scoped}, std::nullopt},
        {"a rule never conflicts with itself", subject, {subject, sameIdOtherName}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.rule.validationError(c.others), c.error) << c.name;

    // The rule's own problems come before a conflict.
    auto bare = rule(9, Shortcut(40, 0, "K"));
    // The other rule holds the same key in the same scope, so both problems are present and the
    // result shows which one is reported.
    EXPECT_EQ(bare.validationError(std::vector{rule(10, Shortcut(40, 0, "K"))}), needsModifier);
}

TEST(MappingRule, JsonRoundTripOmitsAbsentFields) {
    const auto read = decode(minimal);
    EXPECT_EQ(read.id.string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(read.name, "后退");
    EXPECT_EQ(read.source, Shortcut(33, control, "["));
    EXPECT_FALSE(read.enabled);
    // Keys come out in alphabetical order and unset optionals are left out entirely, not written
    // as null.
    EXPECT_EQ(Base::Json::write(read.toJson(), {.compact = true}),
              R"({"enabled":false,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"后退",)"
              R"("source":{"keyCode":33,"keyLabel":"[","modifiers":262144},)"
              R"("target":{"keyCode":33,"keyLabel":"[","modifiers":1048576}})");

    // Empty strings and false are used deliberately. They must survive the round trip as present
    // values, distinct from absent ones.
    auto full = read;
    full.bundleID = "";
    full.note = "";
    full.action = Action::openApplication;
    full.resource = "/Applications/Editor.app";
    full.applicationBundleID = "com.example.editor";
    full.hideOnRepeat = false;
    full.trigger = KeyboardTrigger::doublePress;
    const auto json = full.toJson();
    // Five required fields plus the seven optionals set above.
    EXPECT_EQ(json.size(), 12u);
    EXPECT_EQ(json.at("bundleID"), "");
    EXPECT_EQ(json.at("hideOnRepeat"), false);
    EXPECT_EQ(json.at("action"), "openApplication");
    EXPECT_EQ(json.at("trigger"), "doublePress");
    EXPECT_EQ(MappingRule::fromJson(Base::Json::Reader(json)), full);
}

TEST(MappingRule, JsonNullOptionalsReadAsAbsent) {
    auto json = Base::Json::parse(minimal);
    for (const char *key :
         {"bundleID", "note", "action", "resource", "applicationBundleID", "hideOnRepeat", "trigger"})
        json[key] = nullptr;
    // An unknown key, even a nested one, is ignored and does not make the decoder fail.
    json["unknown"] = {{"deep", {1, 2, 3}}};
    EXPECT_EQ(MappingRule::fromJson(Base::Json::Reader(json)), decode(minimal));
}

TEST(MappingRule, JsonDecodeErrors) {
    // Returns the minimal text with one key replaced, or removed when the value is the discarded
    // marker. Null cannot serve as that marker, because a null field is itself one of the cases.
    const auto with = [](const char *key, Base::Json::Value value) {
        auto json = Base::Json::parse(minimal);
        if (value.is_discarded())
            json.erase(key);
        else
            json[key] = std::move(value);
        return json.dump();
    };
    const auto missing = Base::Json::Value(Base::Json::Value::value_t::discarded);
    struct Case {
        std::string json;
        std::string path; // the field the message must name
    };
    // Types are not converted: 1 is no boolean and "true" is no boolean either. An id needs its
    // hyphens and takes no braces. A fault inside a nested shortcut extends the path, as in
    // target.keyLabel.
    const Case cases[] = {
        {with("id", missing), "keyboard.rules[0].id"},
        {with("id", "e621e1f8c36c495a93fc0c247a3e6e5f"), "keyboard.rules[0].id"},
        {with("id", "{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"), "keyboard.rules[0].id"},
        {with("name", missing), "keyboard.rules[0].name"},
        {with("name", nullptr), "keyboard.rules[0].name"},
        {with("bundleID", 5), "keyboard.rules[0].bundleID"},
        {with("source", missing), "keyboard.rules[0].source"},
        {with("source", "⌘A"), "keyboard.rules[0].source"},
        {with("target", {{"keyCode", 0}, {"modifiers", 0}}), "keyboard.rules[0].target.keyLabel"},
        {with("enabled", missing), "keyboard.rules[0].enabled"},
        {with("enabled", 1), "keyboard.rules[0].enabled"},
        {with("note", false), "keyboard.rules[0].note"},
        {with("action", "VolumeUp"), "keyboard.rules[0].action"},
        {with("action", 26), "keyboard.rules[0].action"},
        {with("resource", {"/a"}), "keyboard.rules[0].resource"},
        {with("applicationBundleID", 1.5), "keyboard.rules[0].applicationBundleID"},
        {with("hideOnRepeat", "true"), "keyboard.rules[0].hideOnRepeat"},
        {with("trigger", "SinglePress"), "keyboard.rules[0].trigger"},
        {with("trigger", "single"), "keyboard.rules[0].trigger"},
        {"[]", "keyboard.rules[0]"},
    };
    for (const auto &c : cases) {
        const auto error = decodeError(c.json);
        // An empty error would fail the next check as well, but this one prints the JSON that was
        // wrongly accepted.
        EXPECT_NE(error, "") << c.json;
        // rfind from position 0 tests for a prefix. The full-width colon ends the path, so an
        // error about keyboard.rules[0].id cannot pass for one about keyboard.rules[0].
        EXPECT_EQ(error.rfind(c.path + "：", 0), 0u) << error;
    }
    // The first failing field in declaration order decides.
    auto json = Base::Json::parse(minimal);
    json["trigger"] = "x";
    json["name"] = 1;
    EXPECT_EQ(decodeError(json.dump()).rfind("keyboard.rules[0].name：", 0), 0u);
}

} // namespace MappingRuleTests
