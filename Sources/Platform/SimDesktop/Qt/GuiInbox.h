#pragma once

#include <QMetaObject>

#include <mutex>
#include <utility>

namespace Platform::Simulated {

// Where work on a reading thread delivers to an object of the GUI thread, while that object is
// there. Cut when it goes (or the program quits), after which a delivery is let go where it was
// made. Posting is done under the lock, which never waits on anything but another post or the cut.
template <class Receiver> class GuiInbox {
public:
    explicit GuiInbox(Receiver *to) : to_(to) {}

    // Runs `delivery(receiver)` on the receiver's thread, if the receiver is still there then.
    template <class Delivery> void post(Delivery delivery) {
        const std::lock_guard held(lock_);
        if (to_)
            QMetaObject::invokeMethod(
                to_, [to = to_, delivery = std::move(delivery)]() mutable { delivery(*to); },
                Qt::QueuedConnection);
    }
    void cut() {
        const std::lock_guard held(lock_);
        to_ = nullptr;
    }

private:
    std::mutex lock_;
    Receiver *to_;
};

} // namespace Platform::Simulated
