/*
 * Maps a coordinated file to its lock and versions paths by hashing its normalized path. Different
 * spellings such as "/a/x/../b" and "/a/b" thus lead to one key when x is a plain folder.
 */
#include "SimDesktop/Protocol/CoordinationLayout.h"

#include <cstdint>
#include <cstdio>

namespace SimDesktop::CoordinationLayout {

namespace {

std::filesystem::path stateFolder(const std::filesystem::path &root) {
    return root / "private" / "var" / "db" / "coordination";
}

// A fixed hash (FNV-1a, 64 bits) so that every process and build names the same file alike.
std::string key(const std::filesystem::path &file) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : identity(file).string()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // Sixteen zero-padded hex digits plus the terminator, so keys have a fixed length.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

} // namespace

std::filesystem::path identity(const std::filesystem::path &file) {
    // Resolution errors are not reported: if resolving yields an empty path, the given one is
    // normalized by its text alone.
    std::error_code ignored;
    auto resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ignored), ignored);
    return (resolved.empty() ? file : resolved).lexically_normal();
}

std::filesystem::path lockFile(const std::filesystem::path &root, const std::filesystem::path &file) {
    return stateFolder(root) / "locks" / (key(file) + ".lock");
}

std::filesystem::path versionsFolder(const std::filesystem::path &root, const std::filesystem::path &file) {
    return stateFolder(root) / "versions" / key(file);
}

} // namespace SimDesktop::CoordinationLayout
