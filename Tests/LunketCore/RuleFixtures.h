/*
 * Builds rules from short key descriptions and tells GoogleTest how to print shortcuts and mapped
 * keys when a check fails. The modifying helpers take a rule by value and return the changed copy,
 * so they can be nested around a call to rule and leave the rule passed in untouched.
 */
#pragma once

// Small builders for keyboard rules, shared by the keyboard test files.

#include "LunketCore/MappedKey.h"
#include "LunketCore/MappingRule.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace RuleFixtures {

constexpr std::uint64_t shift = 0x20000, control = 0x40000, option = 0x80000, command = 0x100000;
constexpr std::uint64_t fnFlag = 0x800000;

using LunketCore::KeyboardTrigger;
using LunketCore::MappingRule;
using LunketCore::Shortcut;

// An aggregate, so a call can write {40, control, "K"} or just {40}.
struct Key {
    std::uint16_t code;
    std::uint64_t modifiers = 0;
    std::string label = "";
};

// Each rule gets a random id, so two built from equal arguments still count as different rules.
// stored() keeps modifier bits outside the mask, which the Shortcut constructor would drop.
inline MappingRule rule(std::string name, Key source, Key target, std::optional<std::string> bundleID = {},
                        std::optional<KeyboardTrigger> trigger = {},
                        std::optional<Domvel::Action> action = {}) {
    MappingRule made(Base::Uuid::random(), std::move(name), std::move(bundleID),
                     Shortcut::stored(source.code, source.modifiers, source.label),
                     Shortcut::stored(target.code, target.modifiers, target.label), true, std::nullopt);
    made.trigger = trigger;
    made.action = action;
    return made;
}

inline MappingRule doublePress(MappingRule made) {
    made.trigger = KeyboardTrigger::doublePress;
    return made;
}

inline MappingRule disabled(MappingRule made) {
    made.enabled = false;
    return made;
}

} // namespace RuleFixtures

namespace LunketCore {

// It has to be in the namespace of Shortcut, since GoogleTest finds it by argument-dependent
// lookup. Key 40 with control prints as 40/0x40000 'K'. The stream is set back to decimal for
// whatever is printed next.
inline void PrintTo(const Shortcut &shortcut, std::ostream *out) {
    *out << shortcut.keyCode() << "/0x" << std::hex << shortcut.modifiers() << std::dec << " '"
         << shortcut.keyLabel() << "'";
}

inline void PrintTo(const MappedKey &key, std::ostream *out) {
    *out << "MappedKey{";
    // Uses the overload above, which must stay declared before this one. The flags after the rule
    // name appear only when they are set.
    PrintTo(key.shortcut, out);
    *out << ", rule '" << key.rule().name << "'" << (key.executeAction ? ", execute" : "")
         << (key.suppressOutput ? ", suppress" : "") << (key.replaysInput ? ", replay" : "") << "}";
}

} // namespace LunketCore
