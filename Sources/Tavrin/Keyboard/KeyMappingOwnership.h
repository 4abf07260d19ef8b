#pragma once

#include <filesystem>
#include <string>

namespace Tavrin {

// Which of the user's processes may change the system key mapping and its recovery journal: the
// one holding an exclusive lock on a file in the data folder. Every copy of the program shares that
// folder, so a second copy (or a check started beside the running program) finds the lock taken and
// leaves the mapping to the first. The lock goes with its process, also when it is killed, and never
// to a child (close-on-exec), so the next start after the owner's end takes it over.
//
// Only a lock that a live process holds means another owner. Anything else at the lock's name (a
// link, dangling or not, a folder, a file that cannot be opened) makes the lock unusable: it is
// never followed, and `problem` says what is there.
//
// Threading: main thread.
class KeyMappingOwnership {
public:
    static constexpr const char *lockName = "caps-recovery.lock";

    enum class State { owned, heldElsewhere, unusable };

    explicit KeyMappingOwnership(std::filesystem::path directory);
    ~KeyMappingOwnership();
    KeyMappingOwnership(const KeyMappingOwnership &) = delete;
    KeyMappingOwnership &operator=(const KeyMappingOwnership &) = delete;

    // Takes the lock when no other process holds it; once owned, it stays so.
    State take();
    // Why the last `take` found the lock unusable, as the user reads it.
    const std::string &problem() const { return problem_; }

private:
    State unusable(int error);

    std::filesystem::path file_;
    int fd_ = -1;
    std::string problem_;
};

} // namespace Tavrin
