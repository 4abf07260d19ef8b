#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The server's few file chores, kept free of other modules so the server builds on its own.
namespace SimDesktop::FileUtil {

// Through a temporary file in the same folder, fsync, rename. Throws std::runtime_error.
void writeAtomically(const std::filesystem::path &path, std::string_view bytes, unsigned mode);
// False when missing or unreadable or larger than maxBytes.
bool readFile(const std::filesystem::path &path, std::string &out, std::size_t maxBytes);
void createDirectories(const std::filesystem::path &path, unsigned mode = 0755);
// A hard link when possible, else a copy (keeping the mode).
void linkOrCopy(const std::filesystem::path &from, const std::filesystem::path &to);

} // namespace SimDesktop::FileUtil
