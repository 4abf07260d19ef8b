/*
 * Checks how TerminalPresets::install brings a configuration up to generation 3 of the preset
 * rules, and what the presets themselves hold. Each test builds a configuration with a chosen
 * generation and rules, passes a copy through install and compares what comes back. The stored
 * generation decides the work: with none stored, presets are added; an older one has its old rules
 * dropped, rewritten or renamed; 3 or above is left as it is. Names, keys and notes are compared
 * exactly, so new wording in the presets needs the same change here.
 */
#include "LunketCore/TerminalPresets.h"
#include "RuleFixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace RuleFixtures;
using LunketCore::Configuration;
namespace TerminalPresets = LunketCore::TerminalPresets;

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace TerminalPresetsTests {

namespace {

const Key cmdLeft{123, command, "←"}, cmdRight{124, command, "→"}, cmdW{13, command, "W"},
    ctrlW{13, control, "W"};
const Key ctrlA{0, control, "A"}, ctrlE{14, control, "E"}, optionDelete{51, option, "⌫"};
const Key cmdZ{6, command, "Z"}, ctrlShiftMinus{27, control | shift, "−"}, ctrlZ{6, control, "Z"};

const std::string lineStartNote =
    "发送 Ctrl+A，移到当前行开头。适用于支持此快捷键的文本输入框。 默认关闭，启用后对所有应用生效；"
    "可通过左侧添加应用并编辑规则，限定生效范围。实际效果取决于目标应用是否支持该快捷键。";
const std::string lineEndNote =
    "发送 Ctrl+E，移到当前行末尾。适用于支持此快捷键的文本输入框。 默认关闭，启用后对所有应用生效；"
    "可通过左侧添加应用并编辑规则，限定生效范围。实际效果取决于目标应用是否支持该快捷键。";
const std::string deleteWordNote =
    "发送 Option+Backspace，删除光标前一个词；具体词边界由目标应用决定。 默认关闭，"
    "启用后对所有应用生效；可通过左侧添加应用并编辑规则，限定生效范围。实际效果取决于"
    "目标应用是否支持该快捷键。";
const std::string oldDeleteWordSentence =
    "发送 Ctrl+W，向左删除一个词；词边界由目标程序决定。启用后会覆盖该范围内 Command+W "
    "关闭标签或窗口的功能。";

// An empty version and version 0 are different inputs: install adds presets only for the empty
// one, while 0 counts as an old generation.
Configuration at(std::optional<std::int64_t> version, std::vector<MappingRule> rules) {
    Configuration configuration;
    configuration.terminalPresetsVersion = version;
    configuration.rules = std::move(rules);
    return configuration;
}

// install edits its argument in place; taking a copy here leaves the caller's configuration as it
// was, ready to be compared with the result.
Configuration installed(Configuration configuration) {
    TerminalPresets::install(configuration);
    return configuration;
}

MappingRule withNote(MappingRule made, std::optional<std::string> note) {
    made.note = std::move(note);
    return made;
}

// Keeps the rules' order, so a comparison of names also checks their number and position.
std::vector<std::string> names(const Configuration &configuration) {
    std::vector<std::string> result;
    for (const auto &rule : configuration.rules)
        result.push_back(rule.name);
    return result;
}

} // namespace

TEST(TerminalPresets, ThreeDisabledGlobalPresetsWithFreshIds) {
    const auto presets = TerminalPresets::rules();
    ASSERT_EQ(presets.size(), 3u);
    const std::vector<std::tuple<std::string, Shortcut, Shortcut, std::string>> expected{
        {"文本编辑 · 移到行首", Shortcut(123, command, "←"), Shortcut(0, control, "A"), lineStartNote},
        {"文本编辑 · 移到行尾", Shortcut(124, command, "→"), Shortcut(14, control, "E"), lineEndNote},
        {"文本编辑 · 删除前一个词", Shortcut(13, control, "W"), Shortcut(51, option, "⌫"), deleteWordNote},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const auto &[name, source, target, note] = expected[i];
        EXPECT_EQ(presets[i].name, name);
        EXPECT_EQ(presets[i].source, source);
        EXPECT_EQ(presets[i].target, target);
        EXPECT_EQ(presets[i].note, note);
        EXPECT_FALSE(presets[i].enabled);
        // No bundleID makes the preset global; one set field among the four is enough to fail.
        EXPECT_FALSE(presets[i].bundleID || presets[i].action || presets[i].trigger || presets[i].resource);
    }
    // Each call to rules() makes new ids, so two calls must not share one.
    EXPECT_NE(presets[0].id, TerminalPresets::rules()[0].id);
}

TEST(TerminalPresets, FirstInstallationAddsThePresetsWhoseSourceIsFree) {
    auto fresh = installed(Configuration());
    EXPECT_EQ(fresh.terminalPresetsVersion, 3);
    EXPECT_EQ(names(fresh), (std::vector<std::string>{"文本编辑 · 移到行首", "文本编辑 · 移到行尾",
                                                      "文本编辑 · 删除前一个词"}));
    // The first run stored generation 3, so a second adds nothing.
    EXPECT_EQ(installed(fresh), fresh);

    // A disabled, double-press rule still holds its source keys, so the line-start preset on
    // Command+← is left out. The rule on Command+→ is limited to one app and does not block the
    // global line-end preset.
    const auto mine = disabled(doublePress(rule("我的", cmdLeft, {0, 0, "A"})));
    const auto scoped = rule("应用内", cmdRight, ctrlE, std::string("com.example.a"));
    const auto result = installed(at(std::nullopt, {mine, scoped}));
    EXPECT_EQ(names(result),
              (std::vector<std::string>{"我的", "应用内", "文本编辑 · 移到行尾", "文本编辑 · 删除前一个词"}));
}

TEST(TerminalPresets, GenerationOneRewritesTheOldDeleteWordRule) {
    auto old = rule("终端 · 删除前一个词", cmdW, ctrlW);
    old.enabled = true;
    old.note = "备注：" + oldDeleteWordSentence;
    const auto result = installed(at(1, {old}));
    ASSERT_EQ(result.rules.size(), 1u);
    const auto &rewritten = result.rules[0];
    // The rule is rewritten in place: id and enabled state stay, while keys, name and the whole
    // note, its own prefix included, are replaced.
    EXPECT_EQ(rewritten.id, old.id);
    EXPECT_TRUE(rewritten.enabled);
    EXPECT_EQ(rewritten.source, Shortcut(13, control, "W"));
    EXPECT_EQ(rewritten.target, Shortcut(51, option, "⌫"));
    EXPECT_EQ(rewritten.name, "文本编辑 · 删除前一个词");
    EXPECT_EQ(rewritten.note, deleteWordNote);
    EXPECT_EQ(result.terminalPresetsVersion, 3);

    EXPECT_EQ(installed(at(1, {withNote(old, std::nullopt)})).rules[0].note, deleteWordNote);
    // Generation 1 adds no presets.
    EXPECT_EQ(installed(at(1, {})).rules.size(), 0u);
}

TEST(TerminalPresets, OldDeleteWordRuleIsDroppedWhenItsNewKeysAreTakenInItsScope) {
    const auto old = rule("终端 · 删除前一个词", cmdW, ctrlW);
    // A global rule already on Ctrl+W, even as a double press, leaves no room for the rewritten
    // rule, so the old one is dropped.
    const auto taken = doublePress(rule("占用", ctrlW, {0, 0, "A"}));
    EXPECT_EQ(names(installed(at(1, {old, taken}))), (std::vector<std::string>{"占用"}));

    // This one holds Ctrl+W in a single app only, so the global rule is rewritten and keeps its
    // place ahead of it.
    const auto elsewhere = rule("别处", ctrlW, {0, 0, "A"}, std::string("com.example.a"));
    EXPECT_EQ(names(installed(at(1, {old, elsewhere}))),
              (std::vector<std::string>{"文本编辑 · 删除前一个词", "别处"}));
}

TEST(TerminalPresets, RetiredRulesGoAndOldPresetNamesAreRenamed) {
    struct Case {
        std::optional<std::int64_t> version;
        MappingRule rule;
        std::vector<std::string> expected;
    };
    const auto undo = rule("终端 · 撤销输入", cmdZ, ctrlShiftMinus);
    // A retired rule goes only when its keys also match: undo sent as Ctrl+Shift+− is dropped, but
    // the same name sending Ctrl+Z stays. Renaming is as strict, so "移到行尾" with Ctrl+A keeps its
    // old name.
    const Case cases[] = {
        {2, undo, {}},
        {2, disabled(rule("终端 · 撤销输入", cmdZ, ctrlShiftMinus, std::string("com.example.a"))), {}},
        {2, rule("终端 · 撤销输入", cmdZ, ctrlZ), {"终端 · 撤销输入"}},
        {2, rule("终端 · 重做输入（需配置）", {6, command | shift, "Z"}, {15, option, "R"}), {}},
        {2, rule("终端 · 向前移动一个词", {123, option, "←"}, {11, option, "B"}), {}},
        {0, undo, {}},
        {-1, undo, {}},
        {3, undo, {"终端 · 撤销输入"}},
        {4, undo, {"终端 · 撤销输入"}},
        {2, rule("终端 · 移到行尾", cmdRight, ctrlE), {"文本编辑 · 移到行尾"}},
        {2, rule("终端 · 移到行尾", cmdRight, ctrlA), {"终端 · 移到行尾"}},
        {2, rule("终端 · 移到行首", cmdLeft, ctrlA), {"文本编辑 · 移到行首"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule.name + " at generation " + (c.version ? std::to_string(*c.version) : "none"));
        const auto result = installed(at(c.version, {c.rule}));
        EXPECT_EQ(names(result), c.expected);
        // An empty optional compares below 3, so it would expect 3 as well. Generation 4 stays 4,
        // and −1 becomes 3.
        EXPECT_EQ(result.terminalPresetsVersion, c.version >= 3 ? *c.version : 3);
    }
}

TEST(TerminalPresets, RenamingKeepsEverythingButNameAndNote) {
    auto old = rule("终端 · 移到行尾", cmdRight, ctrlE);
    old.enabled = true;
    old.note = "旧备注";
    auto configuration = at(2, {old});
    configuration.enabled = false;
    configuration.apps = {{"com.example.a", "A", "/A.app"}};
    const auto result = installed(configuration);

    // Starting from a copy of the old rule makes the comparison cover its other fields too.
    auto expected = old;
    expected.name = "文本编辑 · 移到行尾";
    expected.note = lineEndNote;
    EXPECT_EQ(result.rules, std::vector{expected});
    EXPECT_FALSE(result.enabled);
    EXPECT_EQ(result.apps, configuration.apps);
}

TEST(TerminalPresets, CurrentGenerationIsLeftUntouched) {
    // Both rules would be dropped or rewritten at an older generation.
    const auto configuration =
        at(3, {rule("终端 · 撤销输入", cmdZ, ctrlShiftMinus), rule("终端 · 删除前一个词", cmdW, ctrlW)});
    EXPECT_EQ(installed(configuration), configuration);
}

} // namespace TerminalPresetsTests
