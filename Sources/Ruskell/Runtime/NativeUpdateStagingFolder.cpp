/*
 * Owns an update's staging folder on disk through a path and a shared flock on the folder.
 * create() makes a folder and adopt() takes over an existing one; both give a holder whose
 * destruction removes it, unless handOver() has let it go first. sweep() uses the same lock from
 * the other side, taking it exclusively to find folders without a holder.
 */
#include "Ruskell/Runtime/NativeUpdateStagingFolder.h"

#include "Ruskell/Runtime/NativeUpdateInstaller.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

namespace Ruskell {
namespace {

namespace fs = std::filesystem;

// A UUID's text is 32 hexadecimal digits and 4 hyphens.
constexpr std::size_t uuidLength = 36;

// Tests the prefix and the length, not the characters of the UUID. For a product "Demo" the prefix
// has 12 characters, so a matching name has 48.
bool isStagingName(const fs::path &folder, const NativeUpdateConfiguration &configuration) {
    const std::string name = folder.filename().string();
    const std::string prefix = configuration.product + "-update-";
    return name.size() == prefix.size() + uuidLength && name.starts_with(prefix);
}

// The folder itself, never a link planted at its name.
int openFolder(const fs::path &folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

NativeUpdateStagingFolder NativeUpdateStagingFolder::create(const fs::path &temporary,
                                                            const NativeUpdateConfiguration &configuration) {
    auto folder = NativeUpdateInstaller::makeStagingFolder(temporary, configuration);
    // The lock is shared so that this process and the helper can hold the folder together. Without
    // a descriptor the holder still removes its folder at the end.
    const int lock = openFolder(folder);
    if (lock >= 0)
        ::flock(lock, LOCK_SH);
    return {std::move(folder), lock};
}

NativeUpdateStagingFolder NativeUpdateStagingFolder::adopt(const fs::path &folder,
                                                           const NativeUpdateConfiguration &configuration) {
    // An empty holder has no path, so its destruction removes nothing.
    if (!isStagingName(folder, configuration))
        return {};
    const int lock = openFolder(folder);
    if (lock < 0)
        return {};
    ::flock(lock, LOCK_SH);
    return {folder, lock};
}

void NativeUpdateStagingFolder::sweep(const fs::path &temporary,
                                      const NativeUpdateConfiguration &configuration) {
    // With the error code, a temporary folder that cannot be opened gives an empty loop instead of
    // an exception.
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(temporary, error)) {
        if (!isStagingName(entry.path(), configuration))
            continue;
        const int lock = openFolder(entry.path());
        if (lock < 0)
            continue;
        // An exclusive lock is granted when nobody holds a shared one, and LOCK_NB makes the call
        // return at once for a folder in use. The lock stays held while the folder is removed.
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0)
            fs::remove_all(entry.path(), error);
        ::close(lock);
    }
}

// The source is left with an empty path and -1, so its destructor neither removes the folder nor
// closes the lock.
NativeUpdateStagingFolder::NativeUpdateStagingFolder(NativeUpdateStagingFolder &&other) noexcept
    : path_(std::exchange(other.path_, {})), lock_(std::exchange(other.lock_, -1)) {}

NativeUpdateStagingFolder &NativeUpdateStagingFolder::operator=(NativeUpdateStagingFolder &&other) noexcept {
    if (this != &other) {
        // The folder held so far is removed before the new one is taken in, which can block for a
        // while.
        release(true);
        path_ = std::exchange(other.path_, {});
        lock_ = std::exchange(other.lock_, -1);
    }
    return *this;
}

NativeUpdateStagingFolder::~NativeUpdateStagingFolder() {
    release(true);
}

void NativeUpdateStagingFolder::handOver() {
    release(false);
}

void NativeUpdateStagingFolder::release(bool remove) {
    // Removal comes before the lock is closed, so a sweep in another process skips the folder
    // meanwhile. The fields are reset at the end, which makes a second release do nothing.
    if (remove && !path_.empty()) {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    if (lock_ >= 0)
        ::close(lock_);
    path_.clear();
    lock_ = -1;
}

} // namespace Ruskell
