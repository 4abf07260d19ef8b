/*
 * Gives a keyboard rule its defaults, its summary texts, its check against neighbouring rules and
 * its JSON round trip. Summaries and validation read the action and trigger through the effective
 * accessors, so an absent field and its explicit default act alike there. Serialisation uses the
 * raw optionals instead, so a default is not written out as if it had been chosen. Loading does
 * not validate; that is a separate call, since it needs the list of rules.
 */
#include "LunketCore/MappingRule.h"

#include "SystemValues/KeyCodes.h"

#include <utility>

namespace LunketCore {

MappingRule::MappingRule(Base::Uuid id, std::string name, std::optional<std::string> bundleID,
                         Shortcut source, Shortcut target, bool enabled, std::optional<std::string> note)
    : id(id), name(std::move(name)), bundleID(std::move(bundleID)), source(std::move(source)),
      target(std::move(target)), enabled(enabled), note(std::move(note)) {}

Domvel::Action MappingRule::effectiveAction() const {
    return action.value_or(Domvel::Action::shortcut);
}

KeyboardTrigger MappingRule::effectiveTrigger() const {
    return trigger.value_or(KeyboardTrigger::singlePress);
}

std::string MappingRule::triggerSummary() const {
    return std::string(effectiveTrigger().title()) + " " + source.display();
}

std::string MappingRule::actionSummary() const {
    const auto action = effectiveAction();
    if (action == Domvel::Action::shortcut)
        return "发送 " + target.display();
    return std::string(action.title());
}

std::optional<std::string> MappingRule::validationError(std::span<const MappingRule> rules) const {
    // Any bit counts here, even one outside the matching mask: only a truly bare key needs to be Fn.
    if (source.modifiers() == 0 && source.keyCode() != SystemValues::KeyCode::Function)
        return "触发快捷键需要包含修饰键，或单独使用 Fn。";
    const auto action = effectiveAction();
    // The target matters only when it is sent, so a rule with another action may hold a target
    // equal to its source. `matches` ignores the label and bits outside the mask, so a difference
    // there does not make the two keys distinct.
    if (action == Domvel::Action::shortcut && source.matches(target))
        return "触发快捷键和目标快捷键不能相同。";
    if (auto problem = action.validationError(resource, applicationBundleID))
        return problem;
    const auto trigger = effectiveTrigger();
    // A clash needs the same scope, key and trigger together. Two absent bundle IDs compare equal,
    // so global rules clash with each other, but a global and an application rule for one key may
    // coexist, as may a single-press and a double-press rule. The id test lets a rule pass over
    // its own entry in the list.
    for (const auto &other : rules) {
        // Enabled or not: a disabled rule still claims its key so that enabling it never collides.
        if (other.id != id && other.bundleID == bundleID && other.source.matches(source) &&
            other.effectiveTrigger() == trigger)
            return "此应用范围内已有相同按键和触发方式的规则，请编辑现有规则。";
    }
    return std::nullopt;
}

Base::Json::Value MappingRule::toJson() const {
    Base::Json::Value json = {
        {"id", id.string()},         {"name", name},       {"source", source.toJson()},
        {"target", target.toJson()}, {"enabled", enabled},
    };
    // Tests presence, not value: `hideOnRepeat` holding false is still written, and only an absent
    // field loses its key.
    const auto put = [&json](const char *key, const auto &field) {
        if (field)
            json[key] = *field;
    };
    put("bundleID", bundleID);
    put("note", note);
    if (action)
        json["action"] = action->toJson();
    put("resource", resource);
    put("applicationBundleID", applicationBundleID);
    put("hideOnRepeat", hideOnRepeat);
    if (trigger)
        json["trigger"] = trigger->toJson();
    return json;
}

MappingRule MappingRule::fromJson(const Base::Json::Reader &reader) {
    reader.expectObject();
    const auto id = reader.requiredUuid("id");
    auto name = reader.requiredString("name");
    auto bundleID = reader.optionalString("bundleID");
    auto source = Shortcut::fromJson(reader.required("source"));
    auto target = Shortcut::fromJson(reader.required("target"));
    const auto enabled = reader.requiredBool("enabled");
    auto note = reader.optionalString("note");

    MappingRule rule(id, std::move(name), std::move(bundleID), std::move(source), std::move(target), enabled,
                     std::move(note));
    if (auto field = reader.optional("action"))
        rule.action = Domvel::Action::fromJson(*field);
    rule.resource = reader.optionalString("resource");
    rule.applicationBundleID = reader.optionalString("applicationBundleID");
    rule.hideOnRepeat = reader.optionalBool("hideOnRepeat");
    if (auto field = reader.optional("trigger"))
        rule.trigger = KeyboardTrigger::fromJson(*field);
    return rule;
}

} // namespace LunketCore
