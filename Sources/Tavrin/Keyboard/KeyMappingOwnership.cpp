#include "Tavrin/Keyboard/KeyMappingOwnership.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace Tavrin {

KeyMappingOwnership::KeyMappingOwnership(std::filesystem::path directory)
    : file_(std::move(directory) / lockName) {}

KeyMappingOwnership::~KeyMappingOwnership() {
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

bool KeyMappingOwnership::take() {
    if (fd_ >= 0)
        return true;
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    int locked;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

} // namespace Tavrin
