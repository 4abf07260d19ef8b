/*
 * Builds answers around a shared, immutable rule and compares them by content.
 */
#include "LunketCore/MappedKey.h"

#include <utility>

namespace LunketCore {

// Allocates a new shared rule; the other constructor takes an existing pointer and avoids that
// cost.
MappedKey::MappedKey(Shortcut shortcut, MappingRule rule, bool executeAction, bool suppressOutput,
                     bool replaysInput)
    : MappedKey(std::move(shortcut), std::make_shared<const MappingRule>(std::move(rule)), executeAction,
                suppressOutput, replaysInput) {}

MappedKey::MappedKey(Shortcut shortcut, std::shared_ptr<const MappingRule> rule, bool executeAction,
                     bool suppressOutput, bool replaysInput)
    : shortcut(std::move(shortcut)), executeAction(executeAction), suppressOutput(suppressOutput),
      replaysInput(replaysInput), rule_(std::move(rule)) {}

bool MappedKey::executesAction(const MappingRule &rule) {
    // `action` is optional, so it is tested before being dereferenced; a rule without one runs
    // nothing.
    return rule.action && *rule.action != Domvel::Action::shortcut;
}

bool operator==(const MappedKey &a, const MappedKey &b) {
    // Equal pointers spare the comparison of the rules' contents, which is needed only for
    // separately allocated rules.
    return a.shortcut == b.shortcut && a.executeAction == b.executeAction &&
           a.suppressOutput == b.suppressOutput && a.replaysInput == b.replaysInput &&
           (a.rule_ == b.rule_ || *a.rule_ == *b.rule_);
}

} // namespace LunketCore
