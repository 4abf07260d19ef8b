/*
 * Keeps the times of granted rebuilds, oldest first, and decides from them whether another may
 * happen now; a deferred caller can leave one retry with a main-loop timer.
 */
#include "Tavrin/Keyboard/PriorityRebuildLimit.h"

#include "Platform/RunLoop.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Tavrin {

PriorityRebuildLimit::Answer PriorityRebuildLimit::ask(double now) {
    while (!rebuilds_.empty() && now - rebuilds_.front() >= window)
        rebuilds_.pop_front();
    // After rebuilds at 0, 1 and 2, a call at 30 is suspended; at 60 the first entry has dropped
    // out and a rebuild is granted.
    if (static_cast<int>(rebuilds_.size()) >= perWindow)
        return Answer::suspended;
    if (!rebuilds_.empty() && now - rebuilds_.back() < spacing)
        return Answer::later;
    rebuilds_.push_back(now);
    return Answer::rebuild;
}

double PriorityRebuildLimit::nextAllowed() const {
    return rebuilds_.empty() ? 0 : rebuilds_.back() + spacing;
}

void PriorityRebuildLimit::retryWhenAllowed(double now, std::function<void()> retry) {
    if (*retryWaiting_)
        return;
    *retryWaiting_ = true;
    const auto wait =
        std::chrono::milliseconds(static_cast<long long>(std::ceil((nextAllowed() - now) * 1000)));
    // Held weakly, so a retry still waiting when the limit is destroyed never runs.
    std::weak_ptr<bool> waiting = retryWaiting_;
    QTimer::singleShot(std::max(wait, std::chrono::milliseconds(1)), Platform::RunLoop::main().context(),
                       [waiting, retry = std::move(retry)] {
                           if (auto flag = waiting.lock()) {
                               *flag = false;
                               retry();
                           }
                       });
}

} // namespace Tavrin
