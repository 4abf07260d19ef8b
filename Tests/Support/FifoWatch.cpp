#include "Support/FifoWatch.h"

#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport {

FifoWatch::FifoWatch(std::filesystem::path path) : path_(std::move(path)) {
    if (mkfifo(path_.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo " + path_.string());
    if (::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    watcher_ = std::thread([this] {
        // A writer's blocking open returns once a reader has the pipe open. The writer closes at
        // once: the reader's open returns and its reads find the end of the file. Holding the write
        // end until the reader closes would leave a reader that reads to the end (as every file
        // loader does) waiting for bytes nobody writes, for ever, in whatever thread it runs.
        while (true) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            ::close(fd);
            if (done_)
                return;
            opened_ = true;
            // While that reader keeps the pipe open, a writer's open would return at once and the
            // loop would spin: it looks again on a short beat until no reader is left (a
            // non-blocking open then fails), which also lets go a second reader that came meanwhile.
            while (true) {
                const int still = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (still < 0)
                    break;
                ::close(still);
                pollfd wake = {wake_[0], POLLIN, 0};
                if (::poll(&wake, 1, 5) > 0 || done_)
                    return;
            }
        }
    });
}

FifoWatch::~FifoWatch() {
    done_ = true;
    // The watch's own reader, held until the watcher has ended, lets a pending open return; the
    // wake pipe ends a wait for the readers to close.
    const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
    watcher_.join();
    if (reader >= 0)
        ::close(reader);
    ::close(wake_[0]);
    ::close(wake_[1]);
    std::filesystem::remove(path_);
}

} // namespace TestSupport
