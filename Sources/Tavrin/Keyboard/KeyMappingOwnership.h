#pragma once

#include <filesystem>

namespace Tavrin {

// Which of the user's processes may change the system key mapping and its recovery journal: the
// one holding an exclusive lock on a file in the data folder. Every copy of the program shares that
// folder, so a second copy (or a check started beside the running program) finds the lock taken and
// leaves the mapping to the first. The lock goes with its process, also when it is killed, and never
// to a child (close-on-exec), so the next start after the owner's end takes it over.
//
// Threading: main thread.
class KeyMappingOwnership {
public:
    static constexpr const char *lockName = "caps-recovery.lock";

    explicit KeyMappingOwnership(std::filesystem::path directory);
    ~KeyMappingOwnership();
    KeyMappingOwnership(const KeyMappingOwnership &) = delete;
    KeyMappingOwnership &operator=(const KeyMappingOwnership &) = delete;

    // Whether this process owns the mapping, taking it when no other process holds it.
    bool take();

private:
    std::filesystem::path file_;
    int fd_ = -1;
};

} // namespace Tavrin
