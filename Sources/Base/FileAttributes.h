#pragma once

#include <filesystem>

#include <sys/stat.h>

// What a file that replaces another keeps of it.
namespace Base::FileAttributes {

// Gives the new file at `fd` the owner, group, permissions and extended attributes of the regular
// file `replaced` at `path`. The owner and group are taken where the process may give them (the
// group of a folder with set-group-ID, a file of another of the user's groups) and left as they
// are otherwise; ownership is set first, as changing it may clear permission bits. The attributes
// are copied where the file system lets this process set them (the access ACL among them, which
// sets the group bits to its mask). The permissions set before give the owning group only what the
// ACL gave it, so a file whose ACL cannot be copied never lets the group do more than before.
// Throws `std::system_error` when the permissions cannot be set.
void keep(int fd, const std::filesystem::path &path, const struct stat &replaced);

} // namespace Base::FileAttributes
