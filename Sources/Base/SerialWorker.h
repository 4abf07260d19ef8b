#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Base {

// One thread of its own that runs the work given to it in order, for as long as its owner lives.
// For work that keeps state per thread (Qt loads and keeps the fonts a thread draws with for that
// thread alone): a pool hands each piece to whichever thread is free, which loads everything
// again, and pool threads that idle end and take what they loaded with them.
class SerialWorker {
public:
    // `name` is the thread's name as the system shows it (15 bytes at most are kept).
    explicit SerialWorker(std::string name);
    // Waits for the work at hand; what was given and not started is dropped.
    ~SerialWorker();
    SerialWorker(const SerialWorker &) = delete;
    SerialWorker &operator=(const SerialWorker &) = delete;

    // Runs `work` on the thread after what was given before. `work` must not throw.
    void post(std::function<void()> work);

private:
    void run(const std::string &name);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace Base
