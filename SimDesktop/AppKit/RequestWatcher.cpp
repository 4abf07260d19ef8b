/*
 * Turns completed writes of one named file into callbacks that carry its content. The constructor
 * sets up inotify and starts a thread, which polls the inotify descriptor together with an eventfd
 * that the destructor uses to end the wait. The file is read after the event, so two quick writes
 * may both deliver the newer content.
 */
#include "SimDesktop/AppKit/RequestWatcher.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace SimDesktopAppKit {

RequestWatcher::RequestWatcher(const std::filesystem::path &folder, const std::string &name,
                               std::function<void(const std::string &)> callback)
    : file_(folder / name), name_(name), callback_(std::move(callback)) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        throw std::invalid_argument("a request file is named without \"/\"");
    inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The folder is watched rather than the file: a watch on the file would stay with the old
    // inode and miss a new one renamed into place.
    if (inotify_ < 0 || wake_ < 0 ||
        ::inotify_add_watch(inotify_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        // Taken before the `close` calls, which may overwrite errno.
        std::string why = std::strerror(errno);
        if (inotify_ >= 0)
            ::close(inotify_);
        if (wake_ >= 0)
            ::close(wake_);
        throw std::runtime_error("cannot watch " + folder.string() + ": " + why);
    }
    thread_ = std::thread([this] { run(); });
}

RequestWatcher::~RequestWatcher() {
    std::uint64_t one = 1;
    if (::write(wake_, &one, sizeof one) < 0) {
        // The eventfd cannot be full here; the thread ends at its next wake-up either way.
    }
    // Waits for a callback in progress, so the watcher must not be destroyed from its own
    // callback.
    thread_.join();
    ::close(inotify_);
    ::close(wake_);
}

void RequestWatcher::run() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Tested first, so file events still queued at destruction are dropped.
        if (fds[1].revents)
            return;
        ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        for (ssize_t offset = 0; n > 0 && offset < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            // Advanced before the checks, so `continue` moves on to the next event.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len == 0 || name_ != event->name)
                continue;
            std::ifstream in(file_, std::ios::binary);
            if (!in)
                continue; // already gone: the writer deleted it after writing
            std::ostringstream content;
            content << in.rdbuf();
            callback_(content.str());
        }
    }
}

} // namespace SimDesktopAppKit
