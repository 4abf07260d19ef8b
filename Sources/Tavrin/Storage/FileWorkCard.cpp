#include "Tavrin/Storage/FileWorkCard.h"

#include <QTimer>

namespace Tavrin {

std::uint64_t FileWorkCard::begin(std::string text, std::string unanswered, bool stoppable) {
    const auto handle = ++begun_;
    work_.emplace(handle, Work{std::move(text), stoppable});
    told_.clear();
    emit changed();
    QTimer::singleShot(unansweredAfter, this, [this, handle, unanswered = std::move(unanswered)] {
        if (const auto work = work_.find(handle); work != work_.end()) {
            work->second.text = unanswered;
            emit changed();
        }
    });
    return handle;
}

void FileWorkCard::end(std::uint64_t handle) {
    if (work_.erase(handle)) {
        told_.clear();
        emit changed();
    }
}

void FileWorkCard::drop(std::uint64_t handle, std::string told) {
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
    return !work_.empty() && work_.rbegin()->second.stoppable;
}

} // namespace Tavrin
