/*
 * Keeps the work under way in a map keyed by a rising handle, so the last entry is the newest and
 * gives the text shown. What became of dropped work is held apart and follows that text, or stands
 * alone once the map is empty. Changes to either are announced by `changed`.
 */
#include "Tavrin/Storage/FileWorkCard.h"

#include <QTimer>

namespace Tavrin {

std::uint64_t FileWorkCard::begin(std::string text, std::string unanswered, bool stoppable, bool routine) {
    const auto handle = ++begun_;
    work_.emplace(handle, Work{std::move(text), stoppable, routine});
    if (!routine)
        told_.clear();
    emit changed();
    QTimer::singleShot(unansweredAfter, this, [this, handle, unanswered = std::move(unanswered)] {
        // Work ended or dropped in the meantime is no longer in the map, so its late timer changes
        // nothing.
        if (const auto work = work_.find(handle); work != work_.end()) {
            work->second.text = unanswered;
            emit changed();
        }
    });
    return handle;
}

void FileWorkCard::end(std::uint64_t handle) {
    const auto work = work_.find(handle);
    if (work == work_.end())
        return;
    if (!work->second.routine)
        told_.clear();
    work_.erase(work);
    emit changed();
}

void FileWorkCard::drop(std::uint64_t handle, std::string told) {
    // A handle already gone erases nothing, and `told` is then ignored.
    if (work_.erase(handle)) {
        told_ = std::move(told);
        emit changed();
    }
}

std::optional<std::string> FileWorkCard::text() const {
    if (work_.empty())
        return told_.empty() ? std::nullopt : std::optional(told_);
    return told_.empty() ? work_.rbegin()->second.text : work_.rbegin()->second.text + " " + told_;
}

bool FileWorkCard::stoppable() const {
    // The writer's routine work beside it is never stopped, and never hides what may be.
    for (auto work = work_.rbegin(); work != work_.rend(); ++work)
        if (!work->second.routine)
            return work->second.stoppable;
    return false;
}

} // namespace Tavrin
