#include "Base/HeldFolder.h"

#include "Base/Error.h"
#include "Base/SystemErrorText.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace Base {

HeldFolder HeldFolder::open(const std::filesystem::path &path) {
    HeldFolder held;
    // O_PATH: the folder is found and kept, and nothing of it is opened, so closing it never waits
    // on its file system either.
    held.descriptor_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (held.descriptor_ < 0)
        throw Error("Tavrin.Files", errno,
                    "无法打开文件夹“" + path.string() + "”：" + SystemErrorText::ofErrno(errno));
    held.path_ = path;
    return held;
}

HeldFolder::HeldFolder(HeldFolder &&other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) {}

HeldFolder &HeldFolder::operator=(HeldFolder &&other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

HeldFolder::~HeldFolder() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

} // namespace Base
