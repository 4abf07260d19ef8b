#pragma once

#include "VontrelCore/AppEntry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VontrelCore {

// One open switcher session: the candidates in display order, the selection, whether the selection
// still has to be activated, and the letter of the last first-letter jump.
class SwitchSession {
public:
    // `apps` in recency order, the front application first. Later entries with an id already seen
    // are dropped. Going forward selects the second entry (the application used before the current
    // one); going backward, or with a single entry, the last.
    SwitchSession(std::vector<AppEntry> apps, bool backwards);

    const std::vector<AppEntry> &apps() const { return apps_; }
    std::optional<std::int32_t> selectedID() const { return selectedID_; }
    bool needsCommit() const { return needsCommit_; }
    // The selection while it still has to be activated.
    std::optional<std::int32_t> commitTarget() const;

    // Moves the selection one place, wrapping at both ends.
    void step(bool backwards);
    // Selects the first candidate with this initial, or the next one when the same letter was the
    // last jump and the selection is one of them. None, and nothing changes, when no candidate has it.
    std::optional<std::int32_t> letter(std::string_view letter);
    // A tile click; an unknown id changes nothing.
    void select(std::int32_t id);
    // The application quit. When it was selected, the entry that takes its place is selected.
    void remove(std::int32_t id);
    // The application was activated; commits the selection when it is that application.
    void activationSucceeded(std::int32_t id);
    // The entries with this one's id take it (an initial worked out late); nothing else changes.
    void replace(const AppEntry &entry);

    std::size_t matchCount(std::string_view letter) const;
    // The tile's badge: the initial, then " ×2", " ×3" … for the later candidates sharing it (the
    // number of presses that selects the tile), "—" for an entry without an initial, or nothing
    // while the entry's initial is pending.
    std::string badge(const AppEntry &entry) const;

    friend bool operator==(const SwitchSession &, const SwitchSession &) = default;

private:
    std::optional<std::size_t> selectedPosition() const;
    void moveSelection(std::int32_t id);

    std::vector<AppEntry> apps_;
    std::optional<std::int32_t> selectedID_;
    bool needsCommit_ = true;
    std::optional<std::string> lastLetter_;
};

} // namespace VontrelCore
