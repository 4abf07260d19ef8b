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
        // A writer's blocking open returns once a reader has the pipe open; the write end then
        // reports an error once the last reader has closed it, so no turn of the loop polls.
        while (true) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            if (done_) {
                ::close(fd);
                return;
            }
            opened_ = true;
            pollfd ends[2] = {{fd, 0, 0}, {wake_[0], POLLIN, 0}};
            while (::poll(ends, 2, -1) == 0 ||
                   !((ends[0].revents | ends[1].revents) & (POLLERR | POLLHUP | POLLIN)))
                ;
            ::close(fd);
            if (done_)
                return;
        }
    });
}

FifoWatch::~FifoWatch() {
    done_ = true;
    // The watch's own reader, held until the watcher has ended, lets a pending open return; the
    // wake pipe ends a wait for the last reader to close.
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
