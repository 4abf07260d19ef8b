#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

namespace VontrelCore {

// The switcher's key state machine: decides for one key event at a time whether it belongs to the
// switcher and what it means. It remembers the key-downs it swallowed so that their auto-repeats
// and key-ups are swallowed too and the front application never sees half a key stroke.
//
// No locking: the owner serialises every call.
class KeyboardGesture {
public:
    class Action {
    public:
        enum class Kind { tab, letter, cancel, release };

        // Open the switcher or step the selection; `backwards` when Shift was held.
        static Action tab(bool backwards) { return Action(Kind::tab, backwards, {}); }
        // Jump to the applications with this initial ("A"–"Z" or "0"–"9").
        static Action letter(std::string letter) { return Action(Kind::letter, false, std::move(letter)); }
        // Close the switcher without switching.
        static Action cancel() { return Action(Kind::cancel, false, {}); }
        // Command was let go: commit the selection.
        static Action release() { return Action(Kind::release, false, {}); }

        Kind kind() const { return kind_; }
        // Meaningful for `tab` only (false otherwise).
        bool backwards() const { return backwards_; }
        // Meaningful for `letter` only (empty otherwise).
        const std::string &letterText() const { return letter_; }

        // Same case with equal payloads; the unused payload of a case is always empty, so a
        // member-wise comparison is exactly that.
        friend bool operator==(const Action &, const Action &) = default;

    private:
        Action(Kind kind, bool backwards, std::string letter)
            : kind_(kind), backwards_(backwards), letter_(std::move(letter)) {}

        Kind kind_;
        bool backwards_;
        std::string letter_;
    };

    // Whether the caller must swallow the event, and the action to deliver, if any.
    using Answer = std::pair<bool, std::optional<Action>>;

    KeyboardGesture() = default;

    // `letter` is the caller's layout table entry for `code`, passed only while `sessionOpen`.
    Answer keyDown(std::int64_t code, bool command, bool shift, bool otherModifier, bool repeated,
                   bool sessionOpen, const std::optional<std::string> &letter);
    // True when the key-down of `code` was swallowed; the caller then swallows the key-up too.
    bool keyUp(std::int64_t code);
    void undoConsumption(std::int64_t code);
    // Forgets every swallowed key, so that after interrupted input a later stroke of the same key
    // is not swallowed by a stale entry.
    void reset();
    // `release` when a Command key changed and Command is no longer held.
    std::optional<Action> flagsChanged(std::int64_t code, bool command) const;

private:
    std::unordered_set<std::int64_t> consumed_;
};

} // namespace VontrelCore
