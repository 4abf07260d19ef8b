#pragma once

#include "LunketCore/MappedKey.h"
#include "LunketCore/MappingRule.h"
#include "LunketCore/Shortcut.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace LunketCore {

// The decision core of keyboard remapping: one key event in, at most one `MappedKey` out.
//
// A plain object without clocks, threads or locks: every time is given by the caller (seconds on
// one monotonic clock) and nothing is emitted by the engine itself. It must be used by one thread
// at a time; the keyboard tap serialises its callback and the double-press timer under one lock.
//
// Runs inside the keyboard event tap for every key of the machine, so a press is resolved through an
// index by source key and scope built when the rules are assigned, and the common path allocates
// nothing: answers share the engine's immutable rules instead of copying them.
class MappingEngine {
public:
    explicit MappingEngine(double doublePressInterval);

    // Every rule in priority order (earlier wins).
    const std::vector<MappingRule> &rules() const { return *rules_; }
    // A list equal to the current one (same length, every rule equal) changes nothing; any other
    // list replaces it and cancels the pending double-press decision. Held keys stay either way.
    void setRules(std::vector<MappingRule> rules);

    bool enabled() const { return enabled_; }
    // Off cancels the pending decision; held keys stay so that their releases still resolve.
    void setEnabled(bool enabled);

    double doublePressInterval() const { return doublePressInterval_; }
    // A decision already waiting ends by the new interval too.
    void setDoublePressInterval(double interval) { doublePressInterval_ = interval; }

    // When the pending double-press decision runs out: its first press plus the interval.
    std::optional<double> pendingDeadline() const;
    // The time of the first press the pending decision waits on, for the tap's diagnostics.
    std::optional<double> pendingTime() const;

    // Decides one key event. `suspended` makes the call behave as if the engine were disabled.
    std::optional<MappedKey> route(const Shortcut &shortcut, bool isKeyDown, bool isRepeat,
                                   std::optional<std::string_view> bundleID, bool suspended, double time);

    // Resolves a pending decision whose window has ended: the single-press output, the replay of the
    // swallowed key, or nothing.
    std::optional<MappedKey> flushPending(double time);

    // The front application changed: a decision waiting on an application rule made in another
    // application is dropped; one on a global rule survives.
    void applicationDidActivate(std::optional<std::string_view> bundleID);

    void cancelPending();
    // Forgets every held key and the pending decision.
    void reset();

    // Forgets every held key and returns their answers (with `executeAction` false), for a caller
    // that lost the key releases (its tap was disabled, or another consumer took the keys) and must
    // release what it posted for them.
    std::vector<MappedKey> takeHeld();

private:
    using RulePointer = std::shared_ptr<const MappingRule>;

    // The first single-press and double-press rule of one scope for one source key, as positions in
    // the rule list; -1 when there is none.
    struct Choice {
        std::int32_t single = -1;
        std::int32_t doublePress = -1;
    };
    // The enabled rules of one source key (key code and masked modifiers).
    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };
    struct KeyRules {
        Choice global;
        std::unordered_map<std::string, Choice, StringHash, std::equal_to<>> applications;
        std::vector<std::int32_t> all; // every enabled rule with this source, in list order
    };
    struct Pending {
        RulePointer doubleRule;
        RulePointer singleRule;
        std::optional<std::string> bundleID;
        double time;
    };
    struct Held {
        std::uint16_t keyCode;
        MappedKey answer;
    };

    static std::uint64_t sourceKey(const Shortcut &shortcut);
    void rebuildIndex();
    RulePointer ruleAt(std::int32_t position) const;
    // Whether the current rules hold an enabled rule equal in every field to `rule`.
    bool containsEnabled(const RulePointer &rule) const;
    std::optional<MappedKey> repeatHeld(const MappedKey &held, std::optional<std::string_view> bundleID,
                                        bool suspended) const;
    std::optional<MappedKey> press(const Shortcut &shortcut, std::optional<std::string_view> bundleID,
                                   double time);
    std::vector<Held>::iterator findHeld(std::uint16_t keyCode);
    void hold(std::uint16_t keyCode, const MappedKey &answer);

    std::shared_ptr<const std::vector<MappingRule>> rules_;
    std::unordered_map<std::uint64_t, KeyRules> index_;
    bool enabled_ = true;
    std::vector<Held> held_;
    double doublePressInterval_;
    std::optional<Pending> pending_;
};

} // namespace LunketCore
