#pragma once

#include "LunketCore/MappingRule.h"
#include "LunketCore/Shortcut.h"

#include <memory>

namespace LunketCore {

// The mapping engine's answer to one key event.
//
// The rule is shared rather than copied: an answer is produced for every remapped key of the
// machine inside the keyboard tap, and copying a rule with its texts on every press and release
// would allocate on that path. The shared rule is immutable, so an answer stays valid after the
// engine's rules are replaced and may be kept outside the engine's lock.
struct MappedKey {
    // What to emit: a rule's target, or the user's own source key when it is replayed.
    Shortcut shortcut;
    // The rule's action (anything but sending a shortcut) is to be run for this event.
    bool executeAction = false;
    // Nothing is to be emitted: the event is swallowed.
    bool suppressOutput = false;
    // `shortcut` is the user's own key, replayed after a double-press wait ran out.
    bool replaysInput = false;

    MappedKey(Shortcut shortcut, MappingRule rule, bool executeAction = false, bool suppressOutput = false,
              bool replaysInput = false);
    // `rule` must not be null.
    MappedKey(Shortcut shortcut, std::shared_ptr<const MappingRule> rule, bool executeAction = false,
              bool suppressOutput = false, bool replaysInput = false);

    // The rule that produced the answer; always present.
    const MappingRule &rule() const { return *rule_; }
    const std::shared_ptr<const MappingRule> &sharedRule() const { return rule_; }

    // Whether pressing a key bound to `rule` runs an action: an action is set and it is not the one
    // that sends the target. The one definition of `executeAction` for a fresh press.
    static bool executesAction(const MappingRule &rule);

    // Every field, the rule compared by value.
    friend bool operator==(const MappedKey &a, const MappedKey &b);

private:
    std::shared_ptr<const MappingRule> rule_;
};

} // namespace LunketCore
