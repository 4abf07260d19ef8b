#pragma once

#include <filesystem>
#include <string_view>

// What the cloud drive and the user's other devices do to a file of the session, for tests and
// the control tool: a file not yet downloaded (only its placeholder is there), unresolved
// conflict versions, and a replacement that another device uploaded.
namespace SimDesktop::CloudDevice {

// ".<name>.icloud" beside the file.
std::filesystem::path placeholderOf(const std::filesystem::path &file);
// The file is evicted: it is removed and its placeholder takes its place.
void evict(const std::filesystem::path &file);
// Another device saved a version of the file that conflicts with this one; it stays unresolved
// until `resolveConflicts`.
void addConflictVersion(const std::filesystem::path &root, const std::filesystem::path &file,
                        std::string_view bytes);
void resolveConflicts(const std::filesystem::path &root, const std::filesystem::path &file);
// Another device's content arrives: written beside the file and renamed over it while holding
// the file for writing, as the drive's provider does; a placeholder goes away.
void replace(const std::filesystem::path &root, const std::filesystem::path &file, std::string_view bytes);

} // namespace SimDesktop::CloudDevice
