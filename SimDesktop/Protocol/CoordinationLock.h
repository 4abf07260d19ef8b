#pragma once

#include <filesystem>

namespace SimDesktop {

// One coordinated access to a file: an advisory lock (flock) on the file's lock file in the
// session's coordination state, shared for readers and exclusive for writers. Held until
// destroyed; the system drops it when the holder dies, so a killed writer never blocks others.
class CoordinationLock {
public:
    enum class Kind { reading, writing };

    // Blocks until the lock is held. Throws `std::system_error` when the lock file cannot be
    // made or locked.
    CoordinationLock(const std::filesystem::path &root, const std::filesystem::path &file, Kind kind);
    ~CoordinationLock();
    CoordinationLock(const CoordinationLock &) = delete;
    CoordinationLock &operator=(const CoordinationLock &) = delete;

private:
    int fd_ = -1;
};

} // namespace SimDesktop
