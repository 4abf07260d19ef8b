/*
 * Serialises a state and swaps it into place; both overloads end in the one that calls `current`
 * with `mutex_` held, so `current` must not publish through the same object.
 */
#include "SimDesktop/AppKit/StateFile.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace SimDesktopAppKit {

bool StateFile::publish(const nlohmann::json &state) {
    return publish([&] { return state; });
}

bool StateFile::publish(const std::function<nlohmann::json()> &current) {
    if (path_.empty())
        return true;
    std::lock_guard lock(mutex_);
    // Text from other processes may hold invalid UTF-8; it must not stop the publication.
    const std::string bytes = current().dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::filesystem::path temporary = path_;
    // The pid keeps two processes publishing to one path out of each other's temporary file.
    temporary += ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // Closes even after a short write, and counts an error from `close` as failure.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace SimDesktopAppKit
