/*
 * Decides which gesture rules may be kept together, which of them take part for an application,
 * and which single one a finished stroke selects. `hasRules` and `resolve` both walk the rules
 * through `forEachEffectiveRule`, so the check on a press and the choice after the stroke agree on
 * the rules in play. Decoding does not call `validate`, so limits, duplicates and references from
 * rules to applications are checked only when that is called.
 */
#include "Sorvik/MouseGestureConfiguration.h"

#include "LunketCore/ConfigurationError.h"
#include "LunketCore/Shortcut.h"
#include "Sorvik/MousePathRecognizer.h"
#include "Sorvik/MouseStroke.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

namespace Sorvik {

namespace {

using LunketCore::ConfigurationError;

// Both limits are themselves allowed: 16 and 100 pass `validate`, 15.9 and 100.1 do not.
constexpr double smallestMinimumDistance = 16;
constexpr double largestMinimumDistance = 100;

// Points into the `rules` vector of the configuration, so it holds only while that vector is
// unchanged; `resolve` copies the winning rule before returning.
struct Candidate {
    const MouseGestureRule *rule;
    double distance;
};

// Keeps the order of the JSON list, so rules come back in the order the user gave them.
template <typename Element, typename Decode>
std::vector<Element> decodeList(const Base::Json::Reader &list, Decode decode) {
    list.expectArray();
    std::vector<Element> result;
    result.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        result.push_back(decode(list[i]));
    return result;
}

template <typename Element> Base::Json::Value encodeList(const std::vector<Element> &elements) {
    auto list = Base::Json::Value::array();
    for (const auto &element : elements)
        list.push_back(element.toJson());
    return list;
}

} // namespace

MouseGestureConfiguration MouseGestureConfiguration::presets() {
    struct Preset {
        const char *name;
        MousePattern pattern;
        Domvel::Action action;
    };
    // Back is drawn rightwards and forward leftwards, like pulling the page along.
    static const Preset presets[] = {
        {"后退", MousePattern::right, Domvel::Action::back},
        {"前进", MousePattern::left, Domvel::Action::forward},
        {"新建标签", MousePattern::up, Domvel::Action::newTab},
        {"关闭标签", MousePattern::l, Domvel::Action::closeTab},
        {"最小化窗口", MousePattern::downLeft, Domvel::Action::minimize},
        {"恢复窗口", MousePattern::upRight, Domvel::Action::restore},
        {"切换全屏", MousePattern::v, Domvel::Action::fullscreen},
        {"调度中心", MousePattern::caret, Domvel::Action::missionControl},
    };
    // Only `rules` is filled in. The other members keep their defaults, so gestures as a whole
    // start switched off too, and `apps` may stay empty because the rules are global.
    MouseGestureConfiguration configuration;
    for (const auto &preset : presets) {
        MouseGestureRule rule(preset.name, preset.pattern, preset.action);
        rule.note = "默认关闭。按住右键画出轨迹，松开执行；应用需支持对应动作。";
        configuration.rules.push_back(std::move(rule));
    }
    return configuration;
}

void MouseGestureConfiguration::validate() const {
    // The finite test is needed because NaN would slip through the range: NaN < 16 and NaN > 100
    // are both false.
    if (version != 1 || !std::isfinite(minimumDistance) || minimumDistance < smallestMinimumDistance ||
        minimumDistance > largestMinimumDistance)
        throw ConfigurationError::invalid("鼠标手势配置版本或启动距离无效。");

    // Filled completely before the rules are examined, because the scope check further down looks
    // up each rule's application in this same set.
    std::unordered_set<std::string> appIDs;
    for (const auto &app : apps)
        if (!appIDs.insert(app.id).second)
            throw ConfigurationError::invalid("存在重复的应用或规则。");
    std::unordered_set<Base::Uuid> ruleIDs;
    for (const auto &rule : rules)
        if (!ruleIDs.insert(rule.id).second)
            throw ConfigurationError::invalid("存在重复的应用或规则。");

    for (std::size_t i = 0; i < rules.size(); ++i) {
        const auto &rule = rules[i];
        // `MouseStroke::fromJson` accepts a list of points that makes no usable stroke and only
        // marks it invalid, so it is refused here. The duplicate check could not catch it, since
        // an invalid stroke is never within any distance of another.
        if (rule.recordedStroke && !rule.recordedStroke->isValid())
            throw ConfigurationError::invalid("录制轨迹无效，请重新录制。");
        if (!rule.isGlobal() && !appIDs.contains(rule.bundleID))
            throw ConfigurationError::invalid("规则引用的应用不存在。");
        // Inverting the mask leaves just the unsupported bits, so one of them is enough to fail,
        // while a rule without modifiers passes.
        if ((rule.modifiers & ~LunketCore::Shortcut::modifierMask) != 0)
            throw ConfigurationError::invalid("不支持此修饰键。");
        // An earlier rule of the same trigger would already have failed here, and the relation is
        // symmetric, so only later rules need a look: half the shape comparisons.
        for (std::size_t j = i + 1; j < rules.size(); ++j)
            if (rule.sameTrigger(rules[j]))
                throw ConfigurationError::invalid("此应用内已有相同按钮、修饰键和轨迹的规则，请编辑原规则。");
        if (rule.action == Domvel::Action::shortcut && rule.shortcut.keyLabel().empty())
            throw ConfigurationError::invalid("请录制要执行的快捷键。");
        if (auto message = rule.action.validationError(rule.resource, rule.applicationBundleID))
            throw ConfigurationError::invalid(std::move(*message));
    }
}

template <typename Visit>
void MouseGestureConfiguration::forEachEffectiveRule(std::string_view bundleID, MouseGestureButton button,
                                                     std::uint64_t modifiers, Visit &&visit) const {
    const auto isTrigger = [&](const MouseGestureRule &rule) {
        return rule.button == button && rule.modifiers == modifiers;
    };
    // Disabled rules are collected as well, because they still hide global ones; `enabled` is
    // tested only when visiting. For "*" the list must stay empty, or the global rules would be
    // collected here and hide themselves.
    std::vector<const MouseGestureRule *> applicationRules;
    if (bundleID != MouseGestureRule::globalScope)
        for (const auto &rule : rules)
            if (isTrigger(rule) && rule.bundleID == bundleID)
                applicationRules.push_back(&rule);
    // A false from `visit` ends the whole walk, so the global rules are not reached either.
    for (const auto *rule : applicationRules)
        if (rule->enabled && !visit(*rule))
            return;
    for (const auto &rule : rules) {
        if (!rule.enabled || !rule.isGlobal() || !isTrigger(rule))
            continue;
        // Comparing shapes is enough, since both sides already have the same button and modifiers.
        // A disabled application rule "D,R" hides the global "D,R" but leaves a global "R" in
        // play.
        const bool hidden = std::any_of(applicationRules.begin(), applicationRules.end(),
                                        [&](const MouseGestureRule *own) { return own->sameShape(rule); });
        if (!hidden && !visit(rule))
            return;
    }
}

// Neither this nor `resolve` looks at the configuration's own `enabled`; only the switch of each
// rule counts here.
bool MouseGestureConfiguration::hasRules(std::string_view bundleID, MouseGestureButton button,
                                         std::uint64_t modifiers) const {
    bool found = false;
    forEachEffectiveRule(bundleID, button, modifiers, [&](const MouseGestureRule &) {
        found = true;
        return false;
    });
    return found;
}

std::optional<MouseGestureRule> MouseGestureConfiguration::resolve(std::string_view bundleID,
                                                                   MouseGestureButton button,
                                                                   std::span<const MousePoint> points,
                                                                   std::uint64_t modifiers) const {
    // Normalised once and then compared with each candidate. A stroke that is too short ends here,
    // before any rule is looked at.
    const auto drawn = MouseStroke::make(points, minimumDistance);
    if (!drawn)
        return std::nullopt;
    // May be empty for a usable stroke, for example one going down, left and up. Recorded rules
    // can still match then, pattern rules cannot.
    const auto pattern = MousePathRecognizer::recognize(points, minimumDistance);

    std::vector<Candidate> candidates;
    forEachEffectiveRule(bundleID, button, modifiers, [&](const MouseGestureRule &rule) {
        // A recording replaces the pattern: the `pattern` of a recorded rule plays no part in the
        // match.
        if (rule.recordedStroke) {
            if (const auto d = drawn->distanceIfWithin(*rule.recordedStroke, recordedMatchDistance))
                candidates.push_back({&rule, *d});
        } else if (pattern && *pattern == rule.pattern) {
            // A recognised pattern still competes by shape with the recordings.
            candidates.push_back({&rule, drawn->distance(rule.stroke())});
        }
        // The walk must go on after a match, because the runner-up's distance is needed to judge
        // the best one.
        return true;
    });
    // Stable, so equal distances keep the effective order: application rules first, then list order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.distance < b.distance; });
    if (candidates.empty())
        return std::nullopt;
    // Distances 0.050 and 0.070 are 0.020 apart, less than 0.025, so nothing is selected; with
    // 0.050 and 0.080 the first wins. A lone candidate needs no margin.
    if (candidates.size() > 1 && candidates[1].distance - candidates[0].distance < ambiguityMargin)
        return std::nullopt;
    return *candidates.front().rule;
}

// `fromJson` reads back these same keys, so renaming one means changing both methods.
Base::Json::Value MouseGestureConfiguration::toJson() const {
    return Base::Json::Value{
        {"version", version},       {"enabled", enabled},
        {"showTrail", showTrail},   {"minimumDistance", minimumDistance},
        {"apps", encodeList(apps)}, {"rules", encodeList(rules)},
    };
}

// The fields are read as required ones: the member defaults serve new configurations and do not
// fill in for a missing key.
MouseGestureConfiguration MouseGestureConfiguration::fromJson(const Base::Json::Reader &reader) {
    reader.expectObject();
    MouseGestureConfiguration configuration;
    configuration.version = reader.requiredInteger<std::int64_t>("version");
    configuration.enabled = reader.requiredBool("enabled");
    configuration.showTrail = reader.requiredBool("showTrail");
    configuration.minimumDistance = reader.requiredNumber("minimumDistance");
    configuration.apps =
        decodeList<LunketCore::AppScope>(reader.required("apps"), LunketCore::AppScope::fromJson);
    configuration.rules = decodeList<MouseGestureRule>(reader.required("rules"), MouseGestureRule::fromJson);
    return configuration;
}

} // namespace Sorvik
