/*
 * Runs posted functions one at a time on a single thread, with one mutex guarding both the queue
 * and the stop flag.
 */
#include "Base/SerialWorker.h"

#include <pthread.h>
#include <utility>

namespace Base {

// The thread may use the mutex and queue at once, so thread_ must stay the last member declared.
SerialWorker::SerialWorker(std::string name) : thread_([this, name = std::move(name)] { run(name); }) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_one();
    thread_.join();
}

void SerialWorker::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialWorker::run(const std::string &name) {
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Called without the lock, so post never waits for running work.
        work();
    }
}

} // namespace Base
