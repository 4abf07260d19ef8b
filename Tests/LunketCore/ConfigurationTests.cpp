/*
 * Checks the rules a configuration must satisfy and its strict conversion to and from JSON, all in
 * memory. Small helpers build configurations from shared keys and one shared scope, and another
 * turns validation into an optional message, empty when the configuration is valid. The validation
 * table depends on order: several entries break two rules at once, and the expected message shows
 * which check has to come first.
 */
#include "LunketCore/Configuration.h"
#include "LunketCore/ConfigurationError.h"
#include "RuleFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace RuleFixtures;
using LunketCore::AppScope;
using LunketCore::Configuration;

namespace {

// `ctrlK` and `ctrlJ` serve as triggers and differ in key, so rules using one each cannot
// conflict; `x` and `y` are targets without modifiers.
const Key ctrlK{40, control, "K"}, ctrlJ{38, control, "J"}, x{7, 0, "X"}, y{16, 0, "Y"};
const std::string appA = "com.example.a";
const AppScope scopeA{appA, "A", "/Applications/A.app"};

// Compared as whole strings with what validation reports, so a change of wording there has to be
// made here too.
const char *const unsupported = "不支持此版本的配置。";
const char *const duplicate = "配置包含重复的应用或规则。";
const char *const missingScope = "规则引用了不存在的应用。";
const char *const needsModifier = "触发快捷键需要包含修饰键，或单独使用 Fn。";
const char *const sameKeys = "触发快捷键和目标快捷键不能相同。";
const char *const conflict = "此应用范围内已有相同按键和触发方式的规则，请编辑现有规则。";

// Returns nullopt for a valid configuration. Another type of exception is not caught and fails the
// test.
std::optional<std::string> validationMessage(const Configuration &configuration) {
    try {
        configuration.validate();
        return std::nullopt;
    } catch (const LunketCore::ConfigurationError &error) {
        return error.description();
    }
}

Configuration with(std::vector<AppScope> apps, std::vector<MappingRule> rules) {
    Configuration configuration;
    configuration.apps = std::move(apps);
    configuration.rules = std::move(rules);
    return configuration;
}

// `id` must be a well-formed UUID, since the parsed result is dereferenced unchecked.
MappingRule withID(MappingRule made, std::string_view id) {
    made.id = *Base::Uuid::parse(id);
    return made;
}

MappingRule withTrigger(MappingRule made, std::optional<KeyboardTrigger> trigger) {
    made.trigger = trigger;
    return made;
}

} // namespace

TEST(Configuration, DefaultsAreVersionOneEnabledAndEmpty) {
    const Configuration configuration;
    EXPECT_EQ(configuration.version, 1);
    EXPECT_EQ(configuration.terminalPresetsVersion, std::nullopt);
    EXPECT_TRUE(configuration.enabled);
    EXPECT_TRUE(configuration.apps.empty());
    EXPECT_TRUE(configuration.rules.empty());
}

TEST(Configuration, ValidationReportsTheFirstFailingCheck) {
    struct Case {
        const char *name;
        std::function<Configuration()> make;
        std::optional<std::string> expected;
    };
    // Each configuration is built inside the loop, under the trace that names its case.
    const Case cases[] = {
        {"empty", [] { return Configuration(); }, std::nullopt},
        {"an unused scope and a disabled switch are fine",
         [] {
             auto c = with({scopeA}, {});
             c.enabled = false;
             c.terminalPresetsVersion = 7;
             return c;
         },
         std::nullopt},
        {"version 2, before anything else",
         [] {
             // The scope is also listed twice, which alone would give `duplicate`; getting
             // `unsupported` proves the version is checked first.
             auto c = with({scopeA, scopeA}, {});
             c.version = 2;
             return c;
         },
         unsupported},
        {"two scopes with one id but different names",
         [] {
             // The id alone identifies a scope: a different name and path do not make it another
             // one.
             return with({scopeA, {appA, "Other", "/x"}}, {});
         },
         duplicate},
        {"two rules with one UUID, everything else different",
         [] {
             // Names, triggers and targets all differ, so the shared id is the one thing that can
             // be reported.
             return with({}, {withID(rule("一", ctrlK, x), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
                              withID(rule("二", ctrlJ, y), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F")});
         },
         duplicate},
        {"UUIDs differing only in letter case are the same id",
         [] {
             // Ids are compared as parsed values, not as the text they came from.
             return with({}, {withID(rule("一", ctrlK, x), "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"),
                              withID(rule("二", ctrlJ, y), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F")});
         },
         duplicate},
        {"a scope that exists only in another letter case",
         [] { return with({scopeA}, {rule("一", ctrlK, x, "com.Example.A")}); }, missingScope},
        {"the first invalid rule decides",
         [] {
             // Both rules are invalid: the first has no modifier, the second names an app that is
             // not listed. The first rule's message wins over the missing scope.
             return with({}, {rule("无修饰键", {0, 0, "A"}, x), rule("缺应用", ctrlK, x, appA)});
         },
         needsModifier},
        {"a rule's own message passes through",
         [] {
             // The target has the same key 40 and modifier as `ctrlK` but the label "k" instead of
             // "K", so labels do not count when keys are compared.
             return with({}, {rule("相同", ctrlK, {40, control, "k"})});
         },
         sameKeys},
        {"absent and explicit single press conflict in one scope",
         [] {
             // A rule without a trigger counts as a single press, so both rules claim the same key
             // in the global scope.
             return with(
                 {}, {rule("一", ctrlK, x), withTrigger(rule("二", ctrlK, y), KeyboardTrigger::singlePress)});
         },
         conflict},
        {"a single and a double press share a key",
         [] {
             // The trigger is part of what must be unique, so one key may carry both kinds of
             // press.
             return with({}, {rule("一", ctrlK, x), doublePress(rule("二", ctrlK, y))});
         },
         std::nullopt},
        {"a global and an application rule share a key",
         [] {
             // Scopes are kept apart: an application may reuse a key that a global rule already
             // has.
             return with({scopeA}, {rule("一", ctrlK, x), rule("二", ctrlK, y, appA)});
         },
         std::nullopt},
        {"two rules of one application conflict, enabled or not",
         [] {
             // Disabling a rule does not free its key.
             return with({scopeA}, {rule("一", ctrlK, x, appA), disabled(rule("二", ctrlK, y, appA))});
         },
         conflict},
        {"a conflict is found at its first rule, before a later rule's own problem",
         [] {
             // Rules one and three clash on `ctrlK`, while rule two maps a key to itself.
             // Comparing each rule just with those before it would report `sameKeys` at rule two;
             // expecting `conflict` requires rule one to be compared with the later rules first.
             return with({}, {rule("一", ctrlK, x), rule("相同", ctrlJ, ctrlJ), rule("二", ctrlK, y)});
         },
         conflict},
        {"matching modifiers ignore bits outside the mask",
         [] {
             // `control | fnFlag` equals `control` once the extra bit is masked off, so both
             // triggers are the same key 40.
             return with({}, {rule("一", ctrlK, x), rule("二", {40, control | fnFlag, "K"}, y)});
         },
         conflict},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validationMessage(c.make()), c.expected);
    }
}

TEST(Configuration, JsonRoundTripsAndLeavesAbsentPresetsVersionOut) {
    auto configuration = with({scopeA}, {rule("一", ctrlK, x, appA), doublePress(rule("二", ctrlJ, y))});
    auto json = configuration.toJson();
    EXPECT_FALSE(json.contains("terminalPresetsVersion"));
    // The four keys are version, enabled, apps and rules; the absent presets version is left out
    // rather than written as null.
    EXPECT_EQ(json.size(), 4u);
    EXPECT_EQ(Configuration::fromJson(Base::Json::Reader(json)), configuration);

    configuration.terminalPresetsVersion = 3;
    json = configuration.toJson();
    EXPECT_EQ(json["terminalPresetsVersion"], 3);
    EXPECT_EQ(Configuration::fromJson(Base::Json::Reader(json)), configuration);
}

TEST(Configuration, DecodingIsStrict) {
    const char *const valid = R"({"version": 1, "enabled": true, "apps": [], "rules": []})";
    // The baseline for the list below: this text decodes, so a rejection there comes from what was
    // changed in it.
    EXPECT_EQ(Configuration::fromJson(Base::Json::Reader(Base::Json::parse(valid))), Configuration());

    // First each required key is left out in turn, then values have the wrong type or shape. The
    // presets version may be absent, but a string in its place is still refused.
    const char *const invalid[] = {
        R"({"enabled": true, "apps": [], "rules": []})",
        R"({"version": 1, "apps": [], "rules": []})",
        R"({"version": 1, "enabled": true, "rules": []})",
        R"({"version": 1, "enabled": true, "apps": []})",
        R"({"version": 1, "enabled": "true", "apps": [], "rules": []})",
        R"({"version": 1.5, "enabled": true, "apps": [], "rules": []})",
        R"({"version": 1, "terminalPresetsVersion": "3", "enabled": true, "apps": [], "rules": []})",
        R"({"version": 1, "enabled": true, "apps": {}, "rules": []})",
        R"({"version": 1, "enabled": true, "apps": [{"id": "a", "name": "A"}], "rules": []})",
        R"({"version": 1, "enabled": true, "apps": [], "rules": [{}]})",
        R"([])",
    };
    for (const auto *text : invalid) {
        SCOPED_TRACE(text);
        // Parsed outside the expectation, because each text is well-formed JSON: the error must
        // come from decoding, not from parsing.
        const auto json = Base::Json::parse(text);
        EXPECT_THROW(Configuration::fromJson(Base::Json::Reader(json)), Base::Json::DecodeError);
    }
}
