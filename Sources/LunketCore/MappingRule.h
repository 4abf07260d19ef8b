#pragma once

#include "Base/Json.h"
#include "Base/Uuid.h"
#include "Domvel/Action.h"
#include "LunketCore/KeyboardTrigger.h"
#include "LunketCore/Shortcut.h"

#include <optional>
#include <span>
#include <string>

namespace LunketCore {

// One keyboard rule: when `source` is pressed (once, or twice in quick succession) in the rule's
// scope, send `target` or run `action` instead. Absent optionals stay absent in memory and in JSON;
// `effectiveAction` and `effectiveTrigger` supply their meaning.
struct MappingRule {
    Base::Uuid id;
    std::string name;
    std::optional<std::string> bundleID; // absent: every application
    Shortcut source;
    Shortcut target;
    bool enabled = true;
    std::optional<std::string> note;
    std::optional<Domvel::Action> action; // absent: send `target`
    std::optional<std::string> resource;
    std::optional<std::string> applicationBundleID;
    std::optional<bool> hideOnRepeat;
    std::optional<KeyboardTrigger> trigger; // absent: single press

    // A new rule sends its target on a single press: the five later fields start absent.
    MappingRule(Base::Uuid id, std::string name, std::optional<std::string> bundleID, Shortcut source,
                Shortcut target, bool enabled, std::optional<std::string> note);

    Domvel::Action effectiveAction() const;
    KeyboardTrigger effectiveTrigger() const;

    // "按一次 ⌘←": the trigger's title, a space, the source's display text.
    std::string triggerSummary() const;
    // "发送 ⇧⌘C" for a shortcut rule, otherwise the action's title.
    std::string actionSummary() const;

    // The first problem of this rule when it sits among `rules` (which may already hold it), or
    // nullopt. The single source of the rule messages for the editor and the configuration check.
    std::optional<std::string> validationError(std::span<const MappingRule> rules) const;

    Base::Json::Value toJson() const;
    static MappingRule fromJson(const Base::Json::Reader &reader);

    friend bool operator==(const MappingRule &, const MappingRule &) = default;
};

} // namespace LunketCore
