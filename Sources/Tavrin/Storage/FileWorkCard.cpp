#include "Tavrin/Storage/FileWorkCard.h"

#include <QTimer>

namespace Tavrin {

std::uint64_t FileWorkCard::begin(std::string text, std::string unanswered) {
    const auto handle = ++begun_;
    work_.emplace(handle, std::move(text));
    emit changed();
    QTimer::singleShot(unansweredAfter, this, [this, handle, unanswered = std::move(unanswered)] {
        if (const auto work = work_.find(handle); work != work_.end()) {
            work->second = unanswered;
            emit changed();
        }
    });
    return handle;
}

void FileWorkCard::end(std::uint64_t handle) {
    if (work_.erase(handle))
        emit changed();
}

std::optional<std::string> FileWorkCard::text() const {
    if (work_.empty())
        return std::nullopt;
    return work_.rbegin()->second;
}

} // namespace Tavrin
