/*
 * Makes a folder with mode 0700, or accepts an existing one after checking its type, owner and
 * permission bits.
 */
#include "Base/PrivateTemporaryFolder.h"

#include "Base/Error.h"
#include "Base/SystemErrorText.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Base {

namespace {

constexpr const char *folderErrorDomain = "Tavrin.Files";

[[noreturn]] void refuse(const std::filesystem::path &path, const std::string &reason) {
    throw Error(folderErrorDomain, 1,
                "临时文件夹不安全，已拒绝使用：" + path.string() + "（" + reason + "）");
}

} // namespace

void PrivateTemporaryFolder::create(const std::filesystem::path &path) {
    if (::mkdir(path.c_str(), 0700) == 0)
        return;
    // Kept at once, since later calls may overwrite errno.
    const int error = errno;
    if (error != EEXIST)
        throw Error(folderErrorDomain, 1,
                    "无法创建临时文件夹 " + path.string() + "：" + SystemErrorText::ofErrno(error));
    struct stat status {};
    // lstat describes a link itself; stat would describe its target, and the link test below could
    // never match.
    if (::lstat(path.c_str(), &status) != 0)
        refuse(path, SystemErrorText::ofErrno(errno));
    if (S_ISLNK(status.st_mode))
        refuse(path, "它是一个链接");
    if (!S_ISDIR(status.st_mode))
        refuse(path, "它不是文件夹");
    if (status.st_uid != ::geteuid())
        refuse(path, "它不属于当前用户");
    // Any group or other bit refuses: 0750 leaves 050, while 0700 leaves 0.
    if ((status.st_mode & 077) != 0)
        refuse(path, "其他用户可以访问它");
}

} // namespace Base
