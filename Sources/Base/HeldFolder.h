#pragma once

#include <filesystem>

namespace Base {

// A folder held open from the moment it was checked. What is written through it (`Base::Files`'
// forms that take one) lands in that very folder, whatever stands at its path later: another
// folder, or a link to anywhere. Holding it asks its file system only to find it, and letting it go
// asks nothing, so it may be let go on any thread. Moveable; it lets the folder go when destroyed.
class HeldFolder {
public:
    // Holds nothing.
    HeldFolder() = default;
    // The folder at `path` as it stands now, links resolved. Throws `Base::Error` (domain
    // "Tavrin.Files", the system's `errno`) when there is no folder there or it cannot be reached.
    // It may wait on a slow file system: a worker's call, never the main thread's.
    static HeldFolder open(const std::filesystem::path &path);

    HeldFolder(HeldFolder &&other) noexcept;
    HeldFolder &operator=(HeldFolder &&other) noexcept;
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;
    ~HeldFolder();

    explicit operator bool() const { return descriptor_ >= 0; }
    // The folder's descriptor for calls relative to it (an `O_PATH` one: it reads nothing by
    // itself); -1 when nothing is held.
    int descriptor() const { return descriptor_; }
    // Where the folder stood when it was held: for messages, never resolved again.
    const std::filesystem::path &path() const { return path_; }

private:
    int descriptor_ = -1;
    std::filesystem::path path_;
};

} // namespace Base
