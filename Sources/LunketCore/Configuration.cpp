#include "LunketCore/Configuration.h"

#include "LunketCore/ConfigurationError.h"

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace LunketCore {

namespace {

// Two rules conflict (the rule's own last check) exactly when they share this key: scope, source
// key code, source modifiers under the mask and effective trigger. It points into its rule, which
// outlives the check.
struct ConflictKey {
    const std::string *bundleID; // null for the global scope
    std::uint16_t keyCode;
    std::uint64_t modifiers;
    KeyboardTrigger::Case trigger;

    explicit ConflictKey(const MappingRule &rule)
        : bundleID(rule.bundleID ? &*rule.bundleID : nullptr), keyCode(rule.source.keyCode()),
          modifiers(rule.source.modifiers() & Shortcut::modifierMask), trigger(rule.effectiveTrigger()) {}

    friend bool operator==(const ConflictKey &a, const ConflictKey &b) {
        return a.keyCode == b.keyCode && a.modifiers == b.modifiers && a.trigger == b.trigger &&
               (a.bundleID && b.bundleID ? *a.bundleID == *b.bundleID : a.bundleID == b.bundleID);
    }
};

struct ConflictKeyHash {
    std::size_t operator()(const ConflictKey &key) const noexcept {
        std::size_t seed = key.bundleID ? std::hash<std::string>{}(*key.bundleID) : 0x9e3779b9;
        seed ^= (std::uint64_t{key.keyCode} << 40 | key.modifiers | std::uint64_t(key.trigger) << 56) +
                0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};

const char *const duplicateMessage = "配置包含重复的应用或规则。";

} // namespace

void Configuration::validate() const {
    if (version != 1)
        throw ConfigurationError::invalid("不支持此版本的配置。");

    // The sets view the texts in place: the check runs on every save, and a copy of each text would
    // cost an allocation per rule.
    std::unordered_set<std::string_view> scopeIDs;
    scopeIDs.reserve(apps.size());
    for (const auto &scope : apps) {
        if (!scopeIDs.insert(scope.id).second)
            throw ConfigurationError::invalid(duplicateMessage);
    }
    std::unordered_set<Base::Uuid> ruleIDs;
    ruleIDs.reserve(rules.size());
    for (const auto &rule : rules) {
        if (!ruleIDs.insert(rule.id).second)
            throw ConfigurationError::invalid(duplicateMessage);
    }

    // The rule's own check compares it with every other rule, which makes a plain loop quadratic.
    // Only rules with the same conflict key can collide, so a rule alone with its key is checked
    // against itself, which gives the same answer. A shared key means a conflict: the first rule
    // holding one fails, so the whole list is passed at most once.
    std::unordered_map<ConflictKey, std::size_t, ConflictKeyHash> sharing;
    sharing.reserve(rules.size());
    std::vector<const std::size_t *> sharers; // each rule's count, which stays where it is
    sharers.reserve(rules.size());
    for (const auto &rule : rules) {
        auto &count = sharing[ConflictKey(rule)];
        ++count;
        sharers.push_back(&count);
    }

    for (std::size_t i = 0; i < rules.size(); ++i) {
        const auto &rule = rules[i];
        if (rule.bundleID && !scopeIDs.contains(*rule.bundleID))
            throw ConfigurationError::invalid("规则引用了不存在的应用。");
        const bool alone = *sharers[i] == 1;
        const auto problem = alone ? rule.validationError(std::span(&rule, 1)) : rule.validationError(rules);
        if (problem)
            throw ConfigurationError::invalid(*problem);
    }
}

Base::Json::Value Configuration::toJson() const {
    auto scopes = Base::Json::Value::array();
    for (const auto &scope : apps)
        scopes.push_back(scope.toJson());
    auto ruleList = Base::Json::Value::array();
    for (const auto &rule : rules)
        ruleList.push_back(rule.toJson());
    Base::Json::Value json = {{"version", version},
                              {"enabled", enabled},
                              {"apps", std::move(scopes)},
                              {"rules", std::move(ruleList)}};
    if (terminalPresetsVersion)
        json["terminalPresetsVersion"] = *terminalPresetsVersion;
    return json;
}

Configuration Configuration::fromJson(const Base::Json::Reader &reader) {
    reader.expectObject();
    Configuration configuration;
    configuration.version = reader.requiredInteger<std::int64_t>("version");
    configuration.terminalPresetsVersion = reader.optionalInteger<std::int64_t>("terminalPresetsVersion");
    configuration.enabled = reader.requiredBool("enabled");
    const auto scopes = reader.required("apps");
    for (std::size_t i = 0, count = scopes.size(); i < count; ++i)
        configuration.apps.push_back(AppScope::fromJson(scopes[i]));
    const auto rules = reader.required("rules");
    const auto count = rules.size();
    configuration.rules.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        configuration.rules.push_back(MappingRule::fromJson(rules[i]));
    return configuration;
}

} // namespace LunketCore
