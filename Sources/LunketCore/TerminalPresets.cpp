/*
 * Builds the built-in text-editing rules and brings older configurations up to the current
 * generation. install() picks one path from the stored version: no version adds the presets,
 * version 1 rewrites the old delete-word rule, and a version at or past the current one changes
 * nothing. The other paths then go through retireAndRename() before the version is stamped, so a
 * second call returns early. Rules are recognised by name and keys, which makes the names in the
 * tables part of the upgrade logic.
 */
#include "LunketCore/TerminalPresets.h"

#include "SystemValues/EventConstants.h"

#include <array>
#include <string>
#include <string_view>

namespace LunketCore::TerminalPresets {

namespace {

namespace K = SystemValues::KeyCode;
namespace Flag = SystemValues::EventFlag;

// One side of a preset as a constant table entry; a Shortcut is built from it on demand. Matching
// passes an empty label because labels take no part in it.
struct Key {
    std::uint16_t code;
    std::uint64_t modifiers;
    std::string_view label = "";

    Shortcut shortcut() const { return Shortcut(code, modifiers, std::string(label)); }
    bool matches(const Shortcut &shortcut) const { return shortcut.matches(Shortcut(code, modifiers, "")); }
};

struct Preset {
    std::string_view name;
    Key source;
    Key target;
    std::string_view note;
};

// Rules of earlier generations that installation removes; only name, source and target identify them.
struct Retired {
    std::string_view name;
    Key source;
    Key target;
};

// Order matters: deleteWord indexes this table. Each name must begin with currentPrefix, since
// oldName() replaces that many bytes without checking.
constexpr std::array<Preset, 3> presets{{
    {"文本编辑 · 移到行首",
     {K::LeftArrow, Flag::Command, "←"},
     {K::A, Flag::Control, "A"},
     "发送 Ctrl+A，移到当前行开头。适用于支持此快捷键的文本输入框。 "
     "默认关闭，启用后对所有应用生效；可通过左侧添加应用并编辑规则，限定生效范围。实际效果取决于目标应用是否"
     "支持该快捷键。"},
    {"文本编辑 · 移到行尾",
     {K::RightArrow, Flag::Command, "→"},
     {K::E, Flag::Control, "E"},
     "发送 Ctrl+E，移到当前行末尾。适用于支持此快捷键的文本输入框。 "
     "默认关闭，启用后对所有应用生效；可通过左侧添加应用并编辑规则，限定生效范围。实际效果取决于目标应用是否"
     "支持该快捷键。"},
    {"文本编辑 · 删除前一个词",
     {K::W, Flag::Control, "W"},
     {K::Delete, Flag::Alternate, "⌫"},
     "发送 Option+Backspace，删除光标前一个词；具体词边界由目标应用决定。 "
     "默认关闭，启用后对所有应用生效；可通过左侧添加应用并编辑规则，限定生效范围。实际效果取决于目标应用是否"
     "支持该快捷键。"},
}};

// Labels stay empty because these keys are only compared, never shown.
constexpr std::array<Retired, 4> retired{{
    {"终端 · 向前移动一个词", {K::LeftArrow, Flag::Alternate}, {K::B, Flag::Alternate}},
    {"终端 · 向后移动一个词", {K::RightArrow, Flag::Alternate}, {K::F, Flag::Alternate}},
    {"终端 · 撤销输入", {K::Z, Flag::Command}, {K::Minus, Flag::Shift | Flag::Control}},
    {"终端 · 重做输入（需配置）", {K::Z, Flag::Shift | Flag::Command}, {K::R, Flag::Alternate}},
}};

constexpr std::string_view oldDeleteWordNote =
    "发送 Ctrl+W，向左删除一个词；词边界由目标程序决定。启用后会覆盖该范围内 Command+W "
    "关闭标签或窗口的功能。";
constexpr std::string_view newDeleteWordNote =
    "发送 Option+Backspace，删除光标前一个词；具体词边界由目标应用决定。";

// Position of the delete-word entry in presets; it has to follow any reordering there.
constexpr std::size_t deleteWord = 2;
constexpr std::string_view oldDeleteWordName = "终端 · 删除前一个词";
// Both prefixes stop before the space, which the rest of the name supplies: "文本编辑 · 移到行首" becomes
// "终端 · 移到行首".
constexpr std::string_view currentPrefix = "文本编辑 ·";
constexpr std::string_view oldPrefix = "终端 ·";

// The name a preset had when earlier generations aimed it at terminal programs.
std::string oldName(const Preset &preset) {
    std::string name(preset.name);
    return name.replace(0, currentPrefix.size(), oldPrefix);
}

bool sameKeys(const MappingRule &rule, const Key &source, const Key &target) {
    return source.matches(rule.source) && target.matches(rule.target);
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, or the loop would never end.
void replaceAll(std::string &text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Generation 1 shipped delete-word as Command+W sending Control+W, which closed tabs and windows in
// every other program; it now takes the current preset's keys, unless that would collide.
bool isOldDeleteWord(const MappingRule &rule) {
    // The name must match as well as the keys, so a Command+W rule under another name is kept as
    // it is.
    return rule.name == oldDeleteWordName && rule.source.keyCode() == K::W &&
           (rule.source.modifiers() & Shortcut::modifierMask) == Flag::Command &&
           rule.target.keyCode() == K::W &&
           (rule.target.modifiers() & Shortcut::modifierMask) == Flag::Control;
}

void rewriteDeleteWord(Configuration &configuration) {
    const auto &preset = presets[deleteWord];
    // A reference to the live list, which stays unchanged until the loop ends, so each collision
    // check sees the original rules.
    const auto &old = configuration.rules;
    std::vector<MappingRule> result;
    result.reserve(old.size());
    for (const auto &rule : old) {
        if (!isOldDeleteWord(rule)) {
            result.push_back(rule);
            continue;
        }
        // A collision is another rule with the same scope that already has Control+W as its
        // source, enabled or not. The old rule is then dropped, because rewriting it would give
        // that scope two rules for one key.
        bool collides = false;
        for (const auto &other : old)
            collides = collides || (other.id != rule.id && other.bundleID == rule.bundleID &&
                                    preset.source.matches(other.source));
        if (collides)
            continue;
        // Copying keeps the id, scope and enabled state; only the keys and the note change here.
        auto rewritten = rule;
        rewritten.source = preset.source.shortcut();
        rewritten.target = preset.target.shortcut();
        if (rewritten.note)
            replaceAll(*rewritten.note, oldDeleteWordNote, newDeleteWordNote);
        else
            rewritten.note = std::string(preset.note);
        result.push_back(std::move(rewritten));
    }
    configuration.rules = std::move(result);
}

void addMissingPresets(Configuration &configuration) {
    for (auto &preset : rules()) {
        // Only a global rule on the same source keys blocks a preset. A rule limited to one app
        // does not, even with identical keys.
        bool taken = false;
        for (const auto &rule : configuration.rules)
            taken = taken || (!rule.bundleID && rule.source.matches(preset.source));
        if (!taken)
            configuration.rules.push_back(std::move(preset));
    }
}

void retireAndRename(Configuration &configuration) {
    std::vector<MappingRule> result;
    result.reserve(configuration.rules.size());
    for (auto &rule : configuration.rules) {
        bool isRetired = false;
        for (const auto &gone : retired)
            isRetired = isRetired || (rule.name == gone.name && sameKeys(rule, gone.source, gone.target));
        if (isRetired)
            continue;
        for (const auto &preset : presets) {
            // The keys must still be the preset's own, so a rule the user has re-aimed keeps its
            // name and note.
            if (rule.name == oldName(preset) && sameKeys(rule, preset.source, preset.target)) {
                rule.name = std::string(preset.name);
                rule.note = std::string(preset.note);
                break;
            }
        }
        result.push_back(std::move(rule));
    }
    configuration.rules = std::move(result);
}

} // namespace

std::vector<MappingRule> rules() {
    std::vector<MappingRule> result;
    result.reserve(presets.size());
    for (const auto &preset : presets)
        result.emplace_back(Base::Uuid::random(), std::string(preset.name), std::nullopt,
                            preset.source.shortcut(), preset.target.shortcut(), false,
                            std::string(preset.note));
    return result;
}

void install(Configuration &configuration) {
    const auto version = configuration.terminalPresetsVersion;
    if (!version)
        addMissingPresets(configuration);
    else if (*version == 1)
        rewriteDeleteWord(configuration);
    else if (*version >= currentVersion)
        return;
    // Has to follow the steps above: a rewritten delete-word rule still has its old name and
    // matches the preset only once it has the new keys. Likewise, an old-named global Command+Left
    // rule first keeps addMissingPresets() from adding a duplicate and is then renamed here.
    retireAndRename(configuration);
    configuration.terminalPresetsVersion = currentVersion;
}

} // namespace LunketCore::TerminalPresets
