#pragma once

#include "Base/Error.h"
#include "Platform/Subscription.h"

#include <functional>
#include <map>
#include <memory>

namespace Platform {

// A cancellation asked by the owner of a piece of async work and seen by the work at its next
// suspension: a wait checks it when it resumes, a tool it runs is ended at once. Main thread only.
class CancelToken {
public:
    bool isCancelled() const { return cancelled_; }
    // Ends the waits and tools that watch the token; later calls do nothing.
    void cancel() {
        if (cancelled_)
            return;
        cancelled_ = true;
        const auto handlers = *handlers_;
        for (const auto &[id, handler] : handlers)
            handler();
    }
    // Throws `Base::Cancellation` once cancelled: the check after every suspension.
    void check() const {
        if (cancelled_)
            throw Base::Cancellation();
    }
    // Runs `handler` at the cancellation (at once when it already happened) while the
    // subscription lives.
    Subscription onCancel(std::function<void()> handler) {
        if (cancelled_) {
            handler();
            return {};
        }
        const int id = next_++;
        handlers_->emplace(id, std::move(handler));
        return Subscription([weak = std::weak_ptr<Handlers>(handlers_), id] {
            if (const auto handlers = weak.lock())
                handlers->erase(id);
        });
    }

    // A check of a token that may be absent (work that nobody can cancel).
    static void check(const std::shared_ptr<CancelToken> &token) {
        if (token)
            token->check();
    }

private:
    using Handlers = std::map<int, std::function<void()>>;
    bool cancelled_ = false;
    std::shared_ptr<Handlers> handlers_ = std::make_shared<Handlers>();
    int next_ = 0;
};

} // namespace Platform
