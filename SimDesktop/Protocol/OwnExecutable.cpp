/*
 * Finds the running program through Linux's /proc/self/exe link; a failed read gives an empty
 * path, whose parent is empty too.
 */
#include "SimDesktop/Protocol/OwnExecutable.h"

#include <system_error>

namespace SimDesktop {

std::filesystem::path ownExecutable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

std::filesystem::path selfDirectory() {
    return ownExecutable().parent_path();
}

} // namespace SimDesktop
