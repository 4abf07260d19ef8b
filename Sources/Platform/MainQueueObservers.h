/*
 * Keeps callbacks in a mutex-guarded state shared with subscriptions and queued calls, which hold
 * it weakly. Registration and removal edit the map at once, while a notification reads it only
 * when its queued call runs on the main queue.
 */
#pragma once

#include "Platform/RunLoop.h"
#include "Platform/Subscription.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Platform {

// Observers called on the main queue, in arrival order, from any thread. An observer removed
// before a queued call runs is not called; neither subscriptions nor queued calls keep the list
// alive.
template <typename... Args> class MainQueueObservers {
public:
    Subscription add(std::function<void(Args...)> callback) {
        std::lock_guard lock(state_->mutex);
        const int id = state_->next++;
        state_->callbacks[id] = std::move(callback);
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, id] {
            if (auto state = weak.lock()) {
                std::lock_guard lock(state->mutex);
                state->callbacks.erase(id);
            }
        });
    }

    void notify(Args... args) {
        std::weak_ptr<State> weak = state_;
        // The arguments are copied into the queued call, so the caller's values may be gone by
        // then.
        RunLoop::performOnMain([weak, args...] {
            auto state = weak.lock();
            if (!state)
                return;
            // Callbacks run from a copy with the mutex released, so one may add or remove
            // observers without deadlock. The map's order makes it registration order.
            std::vector<std::pair<int, std::function<void(Args...)>>> targets;
            {
                std::lock_guard lock(state->mutex);
                targets.assign(state->callbacks.begin(), state->callbacks.end());
            }
            for (const auto &[id, callback] : targets) {
                // Checked again before each call, since an earlier callback in this round may have
                // ended this subscription.
                bool stillObserving;
                {
                    std::lock_guard lock(state->mutex);
                    stillObserving = state->callbacks.count(id) > 0;
                }
                if (stillObserving)
                    callback(args...);
            }
        });
    }

private:
    struct State {
        std::mutex mutex;
        std::map<int, std::function<void(Args...)>> callbacks;
        int next = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace Platform
