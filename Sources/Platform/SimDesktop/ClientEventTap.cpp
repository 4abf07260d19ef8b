#include "Platform/SimDesktop/ClientEventTap.h"

#include "Platform/RunLoop.h"

#include "SimDesktop/Client/ClientError.h"
#include "SimDesktop/Client/Tap.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>

#include <mutex>

namespace Platform::Simulated {

// Shared with the notifier's slot, which holds it weakly: a tap destroyed while its loop is busy
// is never dispatched again. The wire tap (and so its socket) is released on the loop's thread,
// after the notifier watching the socket is gone.
struct ClientEventTap::State {
    std::mutex mutex;
    std::shared_ptr<SimDesktop::Tap> tap;
    QSocketNotifier *notifier = nullptr; // lives on the attached loop's thread
};

namespace {

// Stops and deletes a notifier on its own thread, keeping the tap (its socket) open until the
// notifier is gone; never waits. Deferred even on its own thread: a callback may detach its tap
// from inside the notifier's signal.
void releaseOnLoop(QSocketNotifier *notifier, std::shared_ptr<SimDesktop::Tap> keepAlive) {
    if (!notifier)
        return;
    const auto release = [notifier, keepAlive] {
        notifier->setEnabled(false);
        QObject::connect(notifier, &QObject::destroyed, [keepAlive] {});
        notifier->deleteLater();
    };
    if (notifier->thread() == QThread::currentThread())
        release();
    else
        QMetaObject::invokeMethod(notifier, release, Qt::QueuedConnection);
}

} // namespace

ClientEventTap::ClientEventTap(std::unique_ptr<SimDesktop::Tap> tap) : state_(std::make_shared<State>()) {
    id_ = tap->id();
    state_->tap = std::move(tap);
}

ClientEventTap::~ClientEventTap() {
    invalidate();
    detach();
}

void ClientEventTap::enable(bool enabled) {
    std::shared_ptr<SimDesktop::Tap> tap;
    {
        std::lock_guard lock(state_->mutex);
        tap = state_->tap;
    }
    try {
        if (tap)
            tap->setEnabled(enabled);
    } catch (const SimDesktop::ClientError &) {
        // A tap whose desktop is gone stays disabled; `isValid` tells.
    }
}

bool ClientEventTap::isEnabled() const {
    std::shared_ptr<SimDesktop::Tap> tap;
    {
        std::lock_guard lock(state_->mutex);
        tap = state_->tap;
    }
    try {
        return tap && tap->isEnabled();
    } catch (const SimDesktop::ClientError &) {
        return false;
    }
}

bool ClientEventTap::isValid() const {
    std::lock_guard lock(state_->mutex);
    return state_->tap && state_->tap->isValid();
}

void ClientEventTap::invalidate() {
    std::shared_ptr<SimDesktop::Tap> tap;
    {
        std::lock_guard lock(state_->mutex);
        tap = state_->tap;
    }
    try {
        if (tap && tap->isValid())
            tap->invalidate();
    } catch (const SimDesktop::ClientError &) {
    }
}

void ClientEventTap::attach(RunLoop &loop) {
    detach();
    std::weak_ptr<State> weak = state_;
    QObject *context = loop.context(); // the notifier goes with the loop if the loop ends first
    const auto create = [weak, context] {
        auto state = weak.lock();
        if (!state)
            return;
        std::lock_guard lock(state->mutex);
        if (!state->tap || state->notifier)
            return;
        auto *notifier = new QSocketNotifier(state->tap->fd(), QSocketNotifier::Read, context);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [weak, notifier] {
            std::shared_ptr<SimDesktop::Tap> tap;
            if (auto s = weak.lock()) {
                std::lock_guard lock(s->mutex);
                tap = s->tap;
            }
            // The callback runs without our lock: it may enable, query or destroy this tap.
            if (!tap || !tap->dispatch())
                notifier->setEnabled(false); // a broken connection would otherwise wake us forever
        });
        state->notifier = notifier;
    };
    if (loop.isCurrent())
        create();
    else
        loop.perform(create);
}

void ClientEventTap::detach() {
    QSocketNotifier *notifier = nullptr;
    std::shared_ptr<SimDesktop::Tap> tap;
    {
        std::lock_guard lock(state_->mutex);
        notifier = std::exchange(state_->notifier, nullptr);
        tap = state_->tap;
    }
    releaseOnLoop(notifier, std::move(tap));
}

} // namespace Platform::Simulated
