#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

namespace TestSupport {

// A named pipe that tells whether anyone opened it to read. Such an open waits for a writer, so a
// program that loads a file it was only told the name of would hang on it: the watch opens the
// other end as soon as a reader waits and closes it again, which lets the reader go on (it reads
// an empty file, and never waits, also in the test's own thread) and remembers that it happened.
// Removed with the watch.
class FifoWatch {
public:
    explicit FifoWatch(std::filesystem::path path);
    ~FifoWatch();
    FifoWatch(const FifoWatch &) = delete;
    FifoWatch &operator=(const FifoWatch &) = delete;

    const std::filesystem::path &path() const { return path_; }
    // Whether a reader has opened the pipe so far.
    bool opened() const { return opened_; }

private:
    std::filesystem::path path_;
    std::atomic<bool> opened_ = false;
    std::atomic<bool> done_ = false;
    int wake_[2] = {-1, -1};
    std::thread watcher_;
};

} // namespace TestSupport
