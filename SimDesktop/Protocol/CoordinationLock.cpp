/*
 * Ties a flock to an object's lifetime: construction creates the lock file if needed and waits,
 * destruction closes the descriptor.
 */
#include "SimDesktop/Protocol/CoordinationLock.h"

#include "SimDesktop/Protocol/CoordinationLayout.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace SimDesktop {

CoordinationLock::CoordinationLock(const std::filesystem::path &root, const std::filesystem::path &file,
                                   Kind kind) {
    const auto path = CoordinationLayout::lockFile(root, file);
    std::filesystem::create_directories(path.parent_path());
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which would hold
    // the lock on after this object is gone.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), path.string());
    const int operation = kind == Kind::writing ? LOCK_EX : LOCK_SH;
    while (::flock(fd_, operation) != 0) {
        // A signal can interrupt the wait; that is no failure, so it resumes.
        if (errno == EINTR)
            continue;
        // Saved because close may change errno. The destructor does not run when a constructor
        // throws, so the descriptor is closed here.
        const int error = errno;
        ::close(fd_);
        throw std::system_error(error, std::generic_category(), path.string());
    }
}

CoordinationLock::~CoordinationLock() {
    ::close(fd_); // releases the lock
}

} // namespace SimDesktop
