/*
 * Reads a whole file into a string, but only after checking what was opened: a regular file of the
 * effective user that neither group nor others may write. The checks use fstat on the same
 * descriptor that is then read, so a name swapped after the open changes nothing. Each refusal
 * throws, and the descriptor's holder closes it on that path too.
 */
#include "Base/OwnFile.h"

#include "Base/Error.h"
#include "Base/SystemErrorText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Base::Files {

namespace {

[[noreturn]] void refuseRead(const std::filesystem::path &path, int error, const std::string &why) {
    throw Error("Tavrin.Files", error, "无法读取文件“" + path.string() + "”：" + why);
}

class HeldDescriptor {
public:
    explicit HeldDescriptor(int fd) : fd_(fd) {}
    HeldDescriptor(const HeldDescriptor &) = delete;
    HeldDescriptor &operator=(const HeldDescriptor &) = delete;
    ~HeldDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::string readOwn(const std::filesystem::path &path, std::uint64_t maxBytes) {
    // O_NONBLOCK so that a FIFO planted at the name does not wait for a writer.
    const HeldDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (fd.get() < 0)
        refuseRead(path, errno,
                   errno == ELOOP ? std::string("它是一个链接") : SystemErrorText::ofErrno(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        refuseRead(path, errno, SystemErrorText::ofErrno(errno));
    if (!S_ISREG(info.st_mode))
        refuseRead(path, EINVAL, "不是普通文件");
    if (info.st_uid != ::geteuid())
        refuseRead(path, EPERM, "它不属于当前用户");
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        refuseRead(path, EPERM, "其他用户可以写入它");
    std::string result;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // A signal came before any byte was read, so the read is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            refuseRead(path, errno, SystemErrorText::ofErrno(errno));
        if (n == 0)
            return result;
        // The bytes held never exceed maxBytes, so the subtraction cannot wrap. With a limit of
        // 100000 and 65536 held, a read of 34464 still fits and 34465 throws.
        if (static_cast<std::uint64_t>(n) > maxBytes - result.size())
            refuseRead(path, EFBIG, "文件超过 " + std::to_string(maxBytes) + " 字节");
        result.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace Base::Files
