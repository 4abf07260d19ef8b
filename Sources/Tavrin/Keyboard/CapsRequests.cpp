/*
 * Feeds switches to the remapper from one coroutine loop, which takes the newest wanted state
 * until none is left and then emits `idle`, the signal `wait` blocks on.
 */
#include "Tavrin/Keyboard/CapsRequests.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

#include <exception>
#include <utility>

namespace Tavrin {

CapsRequests::CapsRequests(CapsRemapper &remapper, Outputs outputs, QObject *parent)
    : QObject(parent), remapper_(remapper), outputs_(std::move(outputs)) {}

void CapsRequests::request(bool enabled) {
    wanted_ = enabled;
    if (!running_)
        run();
}

QCoro::Task<void> CapsRequests::run() {
    running_ = true;
    QPointer<CapsRequests> self(this);
    while (self && self->wanted_) {
        // Emptied before the await, so requests made during the run refill it: off, then on,
        // leaves a single further run, with on.
        const bool enabled = *std::exchange(self->wanted_, std::nullopt);
        std::optional<std::string> failure;
        try {
            co_await self->remapper_.setEnabled(enabled);
        } catch (const std::exception &error) {
            failure = error.what();
        }
        if (!self)
            co_return;
        if (self->outputs_.onRun)
            self->outputs_.onRun(enabled, std::move(failure));
    }
    if (self) {
        self->running_ = false;
        emit self->idle();
    }
}

void CapsRequests::wait() {
    // Otherwise the loop would run the waiting request too before `idle`.
    wanted_.reset();
    if (!running_)
        return;
    QCoro::waitFor(qCoro(this, &CapsRequests::idle));
}

} // namespace Tavrin
