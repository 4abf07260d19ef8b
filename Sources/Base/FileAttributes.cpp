#include "Base/FileAttributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace Base::FileAttributes {

namespace {

// The access ACL as the file system stores it in the extended attribute: a version, then entries of
// a tag, permissions and a qualifier, little-endian.
constexpr const char *accessAclName = "system.posix_acl_access";
constexpr std::size_t aclHeaderSize = 4, aclEntrySize = 8;
constexpr unsigned aclGroupObject = 0x04, aclMask = 0x10;

// What the owning group may do by the ACL: its own entry within the mask. The mode's group bits of
// a file with an ACL show the mask, which covers the named users and groups too.
unsigned owningGroupPermissions(std::string_view acl, unsigned groupBits) {
    unsigned group = groupBits, mask = 07;
    for (auto at = aclHeaderSize; at + aclEntrySize <= acl.size(); at += aclEntrySize) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(acl[at + i]); };
        const unsigned tag = byte(0) | byte(1) << 8, permissions = (byte(2) | byte(3) << 8) & 07;
        if (tag == aclGroupObject)
            group = permissions;
        else if (tag == aclMask)
            mask = permissions;
    }
    return group & mask;
}

// The value of one extended attribute of the file at `path`; none when it has no such attribute or
// it cannot be read.
std::optional<std::string> attribute(const std::filesystem::path &path, const char *name) {
    while (true) {
        const ssize_t size = ::getxattr(path.c_str(), name, nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t read = ::getxattr(path.c_str(), name, value.data(), value.size());
        if (read >= 0) {
            value.resize(static_cast<std::size_t>(read));
            return value;
        }
        if (errno != ERANGE) // ERANGE: it grew meanwhile
            return std::nullopt;
    }
}

// The names of the extended attributes of the file at `path`, none where it has or shows none.
std::vector<std::string> attributeNames(const std::filesystem::path &path) {
    std::string list;
    while (true) {
        const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
        if (size <= 0)
            return {};
        list.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t read = ::listxattr(path.c_str(), list.data(), list.size());
        if (read >= 0) {
            list.resize(static_cast<std::size_t>(read));
            break;
        }
        if (errno != ERANGE)
            return {};
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
        const auto end = list.find('\0', at);
        names.push_back(list.substr(at, end - at));
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return names;
}

} // namespace

void keep(int fd, const std::filesystem::path &path, const struct stat &replaced) {
    struct stat made {};
    if (::fstat(fd, &made) == 0 && (made.st_uid != replaced.st_uid || made.st_gid != replaced.st_gid) &&
        ::fchown(fd, replaced.st_uid, replaced.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
    auto mode = static_cast<unsigned>(replaced.st_mode & 0777);
    if (const auto acl = attribute(path, accessAclName))
        mode = (mode & ~0070u) | owningGroupPermissions(*acl, (mode >> 3) & 07) << 3;
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0)
        throw std::system_error(errno, std::generic_category());
    for (const auto &name : attributeNames(path))
        if (const auto value = attribute(path, name.c_str()))
            (void)::fsetxattr(fd, name.c_str(), value->data(), value->size(), 0);
}

} // namespace Base::FileAttributes
