#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

// The server's few file chores, kept free of other modules so the server builds on its own.
namespace SimDesktop::FileUtil {

// Through a temporary file in the same folder, fsync, rename. Throws std::runtime_error.
void writeAtomically(const std::filesystem::path &path, std::string_view bytes, unsigned mode);
// False when missing or unreadable or larger than maxBytes.
bool readFile(const std::filesystem::path &path, std::string &out, std::size_t maxBytes);
void createDirectories(const std::filesystem::path &path, unsigned mode = 0755);
// A hard link when possible, else a copy (keeping the mode).
void linkOrCopy(const std::filesystem::path &from, const std::filesystem::path &to);

// Removes the entry `name` of the folder open as `folder` without ever following a link: a link is
// removed itself and a folder is entered only through a descriptor opened with O_NOFOLLOW, so a link
// planted anywhere in the tree cannot lead the removal to its target's files. A folder is emptied
// `depth` levels down (-1: all of it) and stays when something is left in it. Nothing at the name is
// no error; otherwise the first error met.
std::error_code removeAt(int folder, const std::string &name, int depth = -1);
// `removeAt` for a path: its last component and everything below it.
std::error_code removeTree(const std::filesystem::path &path);
// Removes `path` with `remove`, tried again while it stands, 10 ms apart and at most 50 times more.
// Throws std::filesystem::filesystem_error with the last error when it still stands.
void removeRetrying(const std::filesystem::path &path,
                    const std::function<std::error_code(const std::filesystem::path &)> &remove = removeTree);

} // namespace SimDesktop::FileUtil
