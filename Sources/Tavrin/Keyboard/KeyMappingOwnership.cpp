#include "Tavrin/Keyboard/KeyMappingOwnership.h"

#include "Base/SystemErrorText.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Tavrin {

KeyMappingOwnership::KeyMappingOwnership(std::filesystem::path directory)
    : file_(std::move(directory) / lockName) {}

KeyMappingOwnership::~KeyMappingOwnership() {
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

KeyMappingOwnership::State KeyMappingOwnership::unusable(int error) {
    // The open's own reason for a link (too many levels of links) would mislead: say what is there.
    struct stat there {};
    std::string reason;
    if (::lstat(file_.c_str(), &there) == 0 && S_ISLNK(there.st_mode))
        reason = "这是一个符号链接";
    else if (::lstat(file_.c_str(), &there) == 0 && S_ISDIR(there.st_mode))
        reason = "这是一个文件夹";
    else if (error == 0)
        reason = "不是普通文件";
    else
        reason = Base::SystemErrorText::ofErrno(error);
    problem_ =
        "无法使用 Caps Lock 锁文件“" + file_.string() + "”：" + reason + "。Caps Lock 暂不改为 Control。";
    return State::unusable;
}

KeyMappingOwnership::State KeyMappingOwnership::take() {
    if (fd_ >= 0)
        return State::owned;
    problem_.clear();
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    // Never through a link, and never held at the open by a FIFO put at the name.
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return unusable(errno);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return unusable(0);
    }
    int locked;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? State::heldElsewhere : unusable(error);
    }
    fd_ = fd;
    return State::owned;
}

} // namespace Tavrin
