#include "LunketCore/MappingEngine.h"

#include <iterator>
#include <utility>

namespace LunketCore {

namespace {

// Pending decisions and held repeats compare the front application this way: one side absent and
// the other present also counts as a change.
bool sameApplication(const std::optional<std::string> &a, std::optional<std::string_view> b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || *a == *b;
}

} // namespace

MappingEngine::MappingEngine(double doublePressInterval)
    : rules_(std::make_shared<const std::vector<MappingRule>>()), doublePressInterval_(doublePressInterval) {
    // A person holds few keys at once; the answers live here without reallocating.
    held_.reserve(16);
}

std::uint64_t MappingEngine::sourceKey(const Shortcut &shortcut) {
    return (std::uint64_t{shortcut.keyCode()} << 32) | (shortcut.modifiers() & Shortcut::modifierMask);
}

void MappingEngine::setRules(std::vector<MappingRule> rules) {
    if (rules == *rules_)
        return;
    rules_ = std::make_shared<const std::vector<MappingRule>>(std::move(rules));
    rebuildIndex();
    pending_.reset();
}

void MappingEngine::rebuildIndex() {
    index_.clear();
    const auto &rules = *rules_;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const auto &rule = rules[i];
        // A disabled rule matches no press, so it never becomes a candidate.
        if (!rule.enabled)
            continue;
        const auto position = static_cast<std::int32_t>(i);
        auto &key = index_[sourceKey(rule.source)];
        key.all.push_back(position);
        Choice &choice = rule.bundleID ? key.applications[*rule.bundleID] : key.global;
        auto &slot =
            rule.effectiveTrigger() == KeyboardTrigger::doublePress ? choice.doublePress : choice.single;
        if (slot < 0)
            slot = position;
    }
}

MappingEngine::RulePointer MappingEngine::ruleAt(std::int32_t position) const {
    // Shares ownership of the whole list: no allocation, and the rule outlives a later assignment.
    return RulePointer(rules_, &(*rules_)[static_cast<std::size_t>(position)]);
}

bool MappingEngine::containsEnabled(const RulePointer &rule) const {
    if (!rule->enabled)
        return false;
    // An answer made from the current list points into it.
    if (!rule.owner_before(rules_) && !rules_.owner_before(rule))
        return true;
    const auto key = index_.find(sourceKey(rule->source));
    if (key == index_.end())
        return false;
    for (const auto position : key->second.all) {
        if ((*rules_)[static_cast<std::size_t>(position)] == *rule)
            return true;
    }
    return false;
}

void MappingEngine::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled)
        pending_.reset();
}

std::optional<double> MappingEngine::pendingDeadline() const {
    if (!pending_)
        return std::nullopt;
    // The same expression as the flush's test, so a timer firing exactly at the deadline flushes.
    return pending_->time + doublePressInterval_;
}

std::optional<double> MappingEngine::pendingTime() const {
    if (!pending_)
        return std::nullopt;
    return pending_->time;
}

std::optional<MappedKey> MappingEngine::route(const Shortcut &shortcut, bool isKeyDown, bool isRepeat,
                                              std::optional<std::string_view> bundleID, bool suspended,
                                              double time) {
    if (suspended || !enabled_)
        pending_.reset();
    else
        applicationDidActivate(bundleID);

    const auto keyCode = shortcut.keyCode();
    auto held = findHeld(keyCode);
    if (!isKeyDown) {
        // Releases resolve even while disabled or suspended, so that nothing posted stays down.
        if (held == held_.end())
            return std::nullopt;
        MappedKey answer = std::move(held->answer);
        answer.executeAction = false;
        if (held != std::prev(held_.end()))
            *held = std::move(held_.back());
        held_.pop_back();
        return answer;
    }

    if (pending_ && !pending_->doubleRule->source.matches(shortcut))
        pending_.reset();

    if (held != held_.end()) {
        if (isRepeat)
            return repeatHeld(held->answer, bundleID, suspended);
        // A fresh press of a key still marked as down means its release was lost (the tap was
        // disabled for a moment, or a shortcut recorder took the keys). Answering with the stale
        // entry would turn a plain H into the arrow of an earlier Control+H, even while disabled;
        // the press is decided anew instead.
        if (held != std::prev(held_.end()))
            *held = std::move(held_.back());
        held_.pop_back();
    }

    if (!enabled_ || suspended || isRepeat)
        return std::nullopt;
    return press(shortcut, bundleID, time);
}

std::optional<MappedKey> MappingEngine::repeatHeld(const MappedKey &held,
                                                   std::optional<std::string_view> bundleID,
                                                   bool suspended) const {
    MappedKey answer = held;
    const auto &rule = held.rule();
    if (rule.effectiveTrigger() == KeyboardTrigger::doublePress) {
        answer.suppressOutput = true;
        answer.executeAction = false;
        return answer;
    }
    // Only volume keys act again while held, and only while their rule is still in force here.
    answer.executeAction = rule.effectiveAction().repeatsWhileHeld() && enabled_ && !suspended &&
                           (!rule.bundleID || (bundleID && *rule.bundleID == *bundleID)) &&
                           containsEnabled(held.sharedRule());
    return answer;
}

std::optional<MappedKey> MappingEngine::press(const Shortcut &shortcut,
                                              std::optional<std::string_view> bundleID, double time) {
    const auto key = index_.find(sourceKey(shortcut));
    if (key == index_.end())
        return std::nullopt;
    // Application rules win outright: when the front application has any rule for this key, no
    // global rule for it is considered, whatever triggers the application's rules have.
    const Choice *choice = &key->second.global;
    if (bundleID && !key->second.applications.empty()) {
        const auto application = key->second.applications.find(*bundleID);
        if (application != key->second.applications.end())
            choice = &application->second;
    }
    if (choice->single < 0 && choice->doublePress < 0)
        return std::nullopt;

    const auto keyCode = shortcut.keyCode();
    if (choice->doublePress < 0) {
        pending_.reset();
        auto single = ruleAt(choice->single);
        MappedKey answer(single->target, single, MappedKey::executesAction(*single));
        hold(keyCode, answer);
        return answer;
    }

    auto doubleRule = ruleAt(choice->doublePress);
    MappedKey answer(doubleRule->target, doubleRule, MappedKey::executesAction(*doubleRule));
    if (pending_ && (pending_->doubleRule == doubleRule || *pending_->doubleRule == *doubleRule) &&
        pending_->time <= time && time - pending_->time <= doublePressInterval_) {
        pending_.reset();
        hold(keyCode, answer);
        return answer;
    }
    pending_ = Pending{doubleRule, choice->single < 0 ? nullptr : ruleAt(choice->single),
                       bundleID ? std::optional<std::string>(*bundleID) : std::nullopt, time};
    // The first press is swallowed, and so is its release (it returns this held answer).
    answer.suppressOutput = true;
    answer.executeAction = false;
    hold(keyCode, answer);
    return answer;
}

std::optional<MappedKey> MappingEngine::flushPending(double time) {
    if (!pending_ || time < pending_->time + doublePressInterval_)
        return std::nullopt;
    const Pending pending = std::move(*pending_);
    pending_.reset();
    if (!enabled_ || !containsEnabled(pending.doubleRule))
        return std::nullopt;
    if (pending.singleRule && containsEnabled(pending.singleRule)) {
        const auto &single = *pending.singleRule;
        return MappedKey(single.target, pending.singleRule, MappedKey::executesAction(single));
    }
    // The key is given back as the user pressed it, with the label recorded in the rule.
    return MappedKey(pending.doubleRule->source, pending.doubleRule, false, false, true);
}

void MappingEngine::applicationDidActivate(std::optional<std::string_view> bundleID) {
    if (pending_ && pending_->doubleRule->bundleID && !sameApplication(pending_->bundleID, bundleID))
        pending_.reset();
}

void MappingEngine::cancelPending() {
    pending_.reset();
}

void MappingEngine::reset() {
    held_.clear();
    pending_.reset();
}

std::vector<MappedKey> MappingEngine::takeHeld() {
    std::vector<MappedKey> answers;
    answers.reserve(held_.size());
    for (auto &held : held_) {
        answers.push_back(std::move(held.answer));
        answers.back().executeAction = false;
    }
    held_.clear();
    return answers;
}

std::vector<MappingEngine::Held>::iterator MappingEngine::findHeld(std::uint16_t keyCode) {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
        if (it->keyCode == keyCode)
            return it;
    }
    return held_.end();
}

void MappingEngine::hold(std::uint16_t keyCode, const MappedKey &answer) {
    const auto held = findHeld(keyCode);
    if (held != held_.end())
        held->answer = answer;
    else
        held_.push_back(Held{keyCode, answer});
}

} // namespace LunketCore
