/*
 * Tracks the latest copy under one mutex. begin() clears the previous copy's answer and listener;
 * the answer and the listener may then arrive in either order, and tell() fires once both are
 * there.
 */
#include "SimDesktop/Qt/OwnCopies.h"

#include <QCoreApplication>

namespace SimDesktopQt {

std::uint64_t OwnCopies::begin() {
    std::lock_guard lock(mutex_);
    changeCount_.reset();
    writing_ = true;
    sent_ = false;
    showsCopied_ = true;
    answer_ = nullptr;
    taken_.reset();
    return ++copies_;
}

void OwnCopies::answered(std::uint64_t number, std::optional<std::uint64_t> changeCount, bool taken) {
    {
        std::lock_guard lock(mutex_);
        if (copies_ != number)
            return;
        changeCount_ = changeCount;
        writing_ = false;
        taken_ = taken;
    }
    // Moves the call to the GUI thread, with the shared pointer keeping this object alive until
    // then. If begin() runs first, tell() finds no answer and does nothing.
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application, [self = shared_from_this()] { self->tell(); }, Qt::QueuedConnection);
}

void OwnCopies::sent(std::uint64_t number) {
    std::lock_guard lock(mutex_);
    if (copies_ == number)
        sent_ = true;
}

void OwnCopies::whenAnswered(Answer answer) {
    {
        std::lock_guard lock(mutex_);
        answer_ = std::move(answer);
    }
    tell();
}

void OwnCopies::tell() {
    Answer hearer;
    bool wasTaken = false;
    {
        std::lock_guard lock(mutex_);
        if (!taken_ || !answer_)
            return;
        hearer = std::exchange(answer_, nullptr);
        wasTaken = *taken_;
    }
    // Called without the lock, so the listener may start another copy.
    hearer(wasTaken);
}

OwnCopies::Known OwnCopies::known() const {
    std::lock_guard lock(mutex_);
    return {writing_, sent_, changeCount_};
}

bool OwnCopies::readAnother(std::uint64_t changeCount) {
    std::lock_guard lock(mutex_);
    // An empty count equals no number, so the first read after a failed write counts as another
    // process's text.
    if (changeCount == changeCount_)
        return false;
    changeCount_ = changeCount;
    showsCopied_ = false;
    return true;
}

bool OwnCopies::showsCopied() const {
    std::lock_guard lock(mutex_);
    return showsCopied_;
}

} // namespace SimDesktopQt
