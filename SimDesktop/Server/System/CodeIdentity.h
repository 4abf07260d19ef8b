#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

namespace SimDesktop {

// The path of a process's executable (`/proc/<pid>/exe`, without " (deleted)"); empty when unknown.
std::string executableOf(pid_t pid);

// The SHA-256 of executables, for trust entries that name the exact code they trust. A running
// process is hashed through its own image (`/proc/<pid>/exe`), so a binary rebuilt in place does
// not change what an already running process is, while the next launch of the new file does.
// Digests are cached by file identity (device, inode, size, modification time): a trust check on
// every call stays cheap.
class CodeIdentity {
public:
    // 64 lower-case hexadecimal digits; empty when the file cannot be read.
    std::string ofProcess(pid_t pid);
    std::string ofFile(const std::filesystem::path &path);

private:
    using Key = std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, std::int64_t>;
    std::map<Key, std::string> cache_;
};

} // namespace SimDesktop
