#include "Tavrin/Verification/MouseGestures/BackgroundStep.h"

#include "Base/Error.h"
#include "Platform/AwaitingThread.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <coroutine>
#include <exception>
#include <mutex>
#include <thread>

namespace Tavrin {

namespace {

// The thread and its hand-back, kept in the awaiting coroutine's frame: the awaiter itself is only a
// pointer to it, so the compiler may copy or destroy awaiters as it likes.
struct StepThread {
    BackgroundStep::Work work;
    Platform::AwaitingThread<std::exception_ptr> resumption;
    std::jthread thread; // last: stopped and joined before the rest goes

    struct Awaiter {
        StepThread *step;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) const { step->start(handle); }
        std::exception_ptr await_resume() const { return step->resumption.take(); }
    };

    void start(std::coroutine_handle<> handle) {
        thread = std::jthread([work = work, done = resumption.completion(handle)](std::stop_token stop) {
            std::exception_ptr failure;
            try {
                work(stop);
            } catch (...) {
                failure = std::current_exception();
            }
            done(failure);
        });
    }
};

} // namespace

QCoro::Task<> BackgroundStep::run(const Work &work) {
    StepThread step{work, {}, {}};
    const std::exception_ptr failure = co_await StepThread::Awaiter{&step};
    if (failure)
        std::rethrow_exception(failure);
}

void BackgroundStep::sleep(const std::stop_token &stop, double seconds) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, std::chrono::nanoseconds(std::llround(seconds * 1e9)), [] { return false; });
    if (stop.stop_requested())
        throw Base::Cancellation();
}

} // namespace Tavrin
