#pragma once

#include <filesystem>
#include <string>

// Where a session keeps the state of its file-coordination service, below the session's root:
// one lock file per coordinated file and the unresolved conflict versions that the cloud drive
// left for a file. Shared by the program's backend and by what plays other devices in tests.
namespace SimDesktop::CoordinationLayout {

// The absolute, lexically normal form of `file` (symbolic links resolved where they exist):
// the identity under which every process finds the same lock and versions.
std::filesystem::path identity(const std::filesystem::path &file);
// "<root>/private/var/db/coordination/locks/<key>.lock"
std::filesystem::path lockFile(const std::filesystem::path &root, const std::filesystem::path &file);
// "<root>/private/var/db/coordination/versions/<key>": each regular file in it is one version.
std::filesystem::path versionsFolder(const std::filesystem::path &root, const std::filesystem::path &file);

} // namespace SimDesktop::CoordinationLayout
