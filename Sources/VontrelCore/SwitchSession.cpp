/*
 * Keeps the selection as an application id rather than a position, so it holds when other entries
 * are removed; positions are looked up when needed. Moving the selection marks it as needing
 * activation, and `activationSucceeded` clears the mark. Only `letter` remembers a letter;
 * stepping, selecting a tile or losing the selected entry forgets it, so the next press starts
 * again at the first match.
 */
#include "VontrelCore/SwitchSession.h"

#include "Base/Text.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace VontrelCore {

SwitchSession::SwitchSession(std::vector<AppEntry> apps, bool backwards) {
    std::unordered_set<std::int32_t> seen;
    for (AppEntry &entry : apps)
        if (seen.insert(entry.id()).second)
            apps_.push_back(std::move(entry));
    if (!backwards && apps_.size() >= 2)
        selectedID_ = apps_[1].id();
    else if (!apps_.empty())
        selectedID_ = apps_.back().id();
}

std::optional<std::int32_t> SwitchSession::commitTarget() const {
    // The mark starts out set, so the initial selection is a target before any key is pressed.
    return needsCommit_ ? selectedID_ : std::nullopt;
}

std::optional<std::size_t> SwitchSession::selectedPosition() const {
    if (!selectedID_)
        return std::nullopt;
    const auto it = std::ranges::find(apps_, *selectedID_, &AppEntry::id);
    if (it == apps_.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - apps_.begin());
}

void SwitchSession::moveSelection(std::int32_t id) {
    selectedID_ = id;
    needsCommit_ = true;
    lastLetter_.reset();
}

void SwitchSession::step(bool backwards) {
    const std::size_t count = apps_.size();
    // Also keeps the modulo below from dividing by zero.
    if (count == 0)
        return;
    const std::size_t position = selectedPosition().value_or(0);
    // `count` is added before subtracting because the positions are unsigned: going back from 0
    // among 3 gives (0 + 3 - 1) % 3 = 2.
    const std::size_t next = backwards ? (position + count - 1) % count : (position + 1) % count;
    moveSelection(apps_[next].id());
}

std::optional<std::int32_t> SwitchSession::letter(std::string_view letter) {
    // Only the typed letter is upper-cased; an entry's shortcut is compared as it stands.
    std::string wanted = Base::Text::uppercased(letter);
    std::vector<std::int32_t> matches;
    for (const AppEntry &entry : apps_)
        if (entry.shortcut() == wanted)
            matches.push_back(entry.id());
    if (matches.empty())
        return std::nullopt;

    std::int32_t chosen = matches.front();
    // With matches 7 and 9, repeated presses give 7, 9, then 7 again; a single match is simply
    // chosen again.
    if (lastLetter_ == wanted && selectedID_) {
        const auto current = std::ranges::find(matches, *selectedID_);
        if (current != matches.end())
            chosen = std::next(current) == matches.end() ? matches.front() : *std::next(current);
    }
    selectedID_ = chosen;
    needsCommit_ = true;
    lastLetter_ = std::move(wanted);
    return chosen;
}

void SwitchSession::select(std::int32_t id) {
    if (std::ranges::find(apps_, id, &AppEntry::id) != apps_.end())
        moveSelection(id);
}

void SwitchSession::remove(std::int32_t id) {
    const auto first = std::ranges::find(apps_, id, &AppEntry::id);
    // Taken before erasing, while the entry can still be found.
    const std::size_t position = first == apps_.end() ? 0 : static_cast<std::size_t>(first - apps_.begin());
    std::erase_if(apps_, [id](const AppEntry &entry) { return entry.id() == id; });
    // Removing another entry leaves the selection, its mark and the remembered letter alone.
    if (selectedID_ != id)
        return;
    if (apps_.empty())
        selectedID_.reset();
    else
        selectedID_ = apps_[std::min(position, apps_.size() - 1)].id();
    // Removing B from A, B, C selects C at position 1; removing C instead gives min(2, 1) = 1,
    // which is B.
    needsCommit_ = true;
    lastLetter_.reset();
}

void SwitchSession::activationSucceeded(std::int32_t id) {
    // A report about an application that is no longer selected must not clear the mark of the
    // current selection.
    if (selectedID_ == id)
        needsCommit_ = false;
}

void SwitchSession::replace(const AppEntry &entry) {
    for (AppEntry &app : apps_)
        if (app.id() == entry.id())
            app = entry;
}

std::size_t SwitchSession::matchCount(std::string_view letter) const {
    const std::string wanted = Base::Text::uppercased(letter);
    return static_cast<std::size_t>(std::ranges::count(
        apps_, wanted, [](const AppEntry &entry) -> const std::string & { return entry.shortcut(); }));
}

std::string SwitchSession::badge(const AppEntry &entry) const {
    if (entry.initialPending())
        return {};
    if (entry.shortcut().empty())
        return "—";
    std::size_t position = 0;
    for (const AppEntry &candidate : apps_) {
        // The whole entry is compared, not just its id, so a copy that differs from the listed one
        // falls through to the plain initial.
        if (candidate == entry)
            return position == 0 ? entry.shortcut() : entry.shortcut() + " ×" + std::to_string(position + 1);
        if (candidate.shortcut() == entry.shortcut())
            ++position;
    }
    return entry.shortcut();
}

} // namespace VontrelCore
