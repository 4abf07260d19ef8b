#pragma once

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace Platform {

// The hand-back of an awaiter whose answer arrives on another thread (a connection's reader): the
// answer is kept, and the coroutine is resumed on the thread that awaited, through that thread's
// event queue, never inside the reader. An awaiter destroyed meanwhile is never resumed.
template <typename Result> class AwaitingThread {
public:
    AwaitingThread() = default;
    AwaitingThread(AwaitingThread &&) = default;
    ~AwaitingThread() {
        if (!shared_)
            return; // moved from
        std::lock_guard lock(shared_->mutex);
        shared_->alive = false;
    }

    // Called on the awaiting thread from `await_suspend`; the completion may run on any thread, once.
    std::function<void(Result)> completion(std::coroutine_handle<> handle) {
        auto *context = new QObject; // on the awaiting thread; gone after the resumption
        return [shared = shared_, handle, context](Result result) {
            {
                std::lock_guard lock(shared->mutex);
                shared->result = std::move(result);
            }
            QMetaObject::invokeMethod(
                context,
                [shared, handle, context] {
                    context->deleteLater();
                    bool alive;
                    {
                        std::lock_guard lock(shared->mutex);
                        alive = shared->alive;
                    }
                    if (alive)
                        handle.resume();
                },
                Qt::QueuedConnection);
        };
    }

    // From `await_resume`.
    Result take() {
        std::lock_guard lock(shared_->mutex);
        return std::move(shared_->result);
    }

private:
    struct Shared {
        std::mutex mutex;
        bool alive = true;
        Result result{};
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

} // namespace Platform
