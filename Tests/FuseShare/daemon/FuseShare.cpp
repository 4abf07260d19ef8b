// A file system for tests that mirrors a folder (the backing) as a share on a network or a sleeping
// disk would serve it: each kind of request is answered after its own wait, or never. It is a real
// FUSE mount, so a process that touches it waits inside the kernel, holding the kernel's locks, as
// it would on such a share; a request never answered is simply left pending while the others are
// served (the replies are deferred, never slept on).
//
//   fuse-share <mount point> <backing> <lookup ms> <listing ms> <read ms> <write ms>   (-1: never)
//
// Prints "ready" once mounted, or the reason it could not mount, on its standard output; then takes
// new delays a line at a time on its standard input ("<lookup> <listing> <read> <write>"), answering
// "ok". A request held for a process being killed is let go (`Later`). Ends on
// SIGTERM, or when the test process that started it ends; the test aborts the connection and
// unmounts.

#define FUSE_USE_VERSION FUSE_MAKE_VERSION(3, 12)

#include "Later.h"

#include <fuse_lowlevel.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Delay = Later::Delay;
constexpr Delay never = Later::never;

struct Delays {
    Delay lookup{0}, listing{0}, read{0}, write{0};
};
// Changed while mounted by a line on standard input: a request takes the delays in force when it
// arrives, and one already waiting keeps its own.
std::mutex delaysMutex;
Delays delaysInForce;
Delays delays() {
    std::lock_guard lock(delaysMutex);
    return delaysInForce;
}
std::string backing;

Later *later;

// The kernel's node numbers and the backing path each stands for ("" is the root).
class Nodes {
public:
    std::string path(fuse_ino_t node) {
        std::lock_guard lock(mutex_);
        const auto found = paths_.find(node);
        return found == paths_.end() ? std::string() : backing + found->second;
    }
    std::string child(fuse_ino_t parent, const char *name) {
        std::lock_guard lock(mutex_);
        return backing + paths_[parent] + "/" + name;
    }
    // The node of the backing file at `path` (relative to the backing), made on first sight.
    fuse_ino_t node(ino_t backingNode, const std::string &fullPath) {
        std::lock_guard lock(mutex_);
        auto [at, made] = nodes_.try_emplace(backingNode, next_);
        if (made)
            ++next_;
        paths_[at->second] = fullPath.substr(backing.size());
        return at->second;
    }
    // A rename moves the node and everything under it.
    void moved(const std::string &from, const std::string &to) {
        std::lock_guard lock(mutex_);
        const auto oldPath = from.substr(backing.size()), newPath = to.substr(backing.size());
        for (auto &[node, path] : paths_)
            if (path == oldPath || path.starts_with(oldPath + "/"))
                path = newPath + path.substr(oldPath.size());
    }

private:
    std::mutex mutex_;
    std::map<ino_t, fuse_ino_t> nodes_;
    std::map<fuse_ino_t, std::string> paths_{{FUSE_ROOT_ID, ""}};
    fuse_ino_t next_ = FUSE_ROOT_ID + 1;
};
Nodes nodes;

// Nothing is cached in the kernel: every touch of the share asks it again, as a share whose
// server may change anything at any time is asked.
bool attributes(const std::string &path, struct stat &attr, fuse_ino_t node = 0) {
    if (::lstat(path.c_str(), &attr) != 0)
        return false;
    attr.st_ino = node ? node : path == backing ? FUSE_ROOT_ID : nodes.node(attr.st_ino, path);
    return true;
}

void replyEntry(fuse_req_t req, const std::string &path) {
    fuse_entry_param entry{};
    if (!attributes(path, entry.attr)) {
        fuse_reply_err(req, errno);
        return;
    }
    entry.ino = entry.attr.st_ino;
    fuse_reply_entry(req, &entry);
}

void replyAttributes(fuse_req_t req, fuse_ino_t node) {
    struct stat attr {};
    if (!attributes(nodes.path(node), attr, node))
        fuse_reply_err(req, errno);
    else
        fuse_reply_attr(req, &attr, 0);
}

// Replies 0 or the errno of a backing call that answered `result`.
void replyResult(fuse_req_t req, int result) {
    fuse_reply_err(req, result == 0 ? 0 : errno);
}

// A folder's reading: the entries as the first READDIR found them.
struct Listing {
    std::string path;
    std::vector<std::pair<std::string, struct stat>> entries;
};

void init(void *, fuse_conn_info *connection) {
    // A folder being listed holds the folder's lock in the kernel, so a lookup or a create in it
    // waits for the listing, as on a network share; every entry is looked up on its own.
    connection->want &= ~(FUSE_CAP_PARALLEL_DIROPS | FUSE_CAP_READDIRPLUS);
}

void lookup(fuse_req_t req, fuse_ino_t parent, const char *name) {
    later->after(req, delays().lookup, [req, path = nodes.child(parent, name)] { replyEntry(req, path); });
}

void forget(fuse_req_t req, fuse_ino_t, uint64_t) {
    fuse_reply_none(req);
}

void getattr(fuse_req_t req, fuse_ino_t node, fuse_file_info *) {
    later->after(req, delays().lookup, [req, node] { replyAttributes(req, node); });
}

void setattr(fuse_req_t req, fuse_ino_t node, struct stat *attr, int set, fuse_file_info *file) {
    const int fd = file ? static_cast<int>(file->fh) : -1;
    later->after(req, delays().write, [req, node, wanted = *attr, set, fd] {
        const auto path = nodes.path(node);
        int result = 0;
        if (set & FUSE_SET_ATTR_MODE)
            result = ::chmod(path.c_str(), wanted.st_mode);
        if (result == 0 && (set & (FUSE_SET_ATTR_UID | FUSE_SET_ATTR_GID)))
            result = ::lchown(path.c_str(), (set & FUSE_SET_ATTR_UID) ? wanted.st_uid : uid_t(-1),
                              (set & FUSE_SET_ATTR_GID) ? wanted.st_gid : gid_t(-1));
        if (result == 0 && (set & FUSE_SET_ATTR_SIZE))
            result = fd >= 0 ? ::ftruncate(fd, wanted.st_size) : ::truncate(path.c_str(), wanted.st_size);
        if (result == 0 && (set & (FUSE_SET_ATTR_ATIME | FUSE_SET_ATTR_MTIME))) {
            timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
            if (set & FUSE_SET_ATTR_ATIME_NOW)
                times[0].tv_nsec = UTIME_NOW;
            else if (set & FUSE_SET_ATTR_ATIME)
                times[0] = wanted.st_atim;
            if (set & FUSE_SET_ATTR_MTIME_NOW)
                times[1].tv_nsec = UTIME_NOW;
            else if (set & FUSE_SET_ATTR_MTIME)
                times[1] = wanted.st_mtim;
            result = ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
        if (result != 0)
            fuse_reply_err(req, errno);
        else
            replyAttributes(req, node);
    });
}

void readlink(fuse_req_t req, fuse_ino_t node) {
    later->after(req, delays().lookup, [req, node] {
        char target[PATH_MAX];
        const auto length = ::readlink(nodes.path(node).c_str(), target, sizeof target - 1);
        if (length < 0)
            fuse_reply_err(req, errno);
        else {
            target[length] = '\0';
            fuse_reply_readlink(req, target);
        }
    });
}

void mknod(fuse_req_t req, fuse_ino_t parent, const char *name, mode_t mode, dev_t device) {
    later->after(req, delays().write, [req, path = nodes.child(parent, name), mode, device] {
        if (::mknod(path.c_str(), mode, device) != 0)
            fuse_reply_err(req, errno);
        else
            replyEntry(req, path);
    });
}

void mkdir(fuse_req_t req, fuse_ino_t parent, const char *name, mode_t mode) {
    later->after(req, delays().write, [req, path = nodes.child(parent, name), mode] {
        if (::mkdir(path.c_str(), mode) != 0)
            fuse_reply_err(req, errno);
        else
            replyEntry(req, path);
    });
}

void unlink(fuse_req_t req, fuse_ino_t parent, const char *name) {
    later->after(req, delays().write,
                 [req, path = nodes.child(parent, name)] { replyResult(req, ::unlink(path.c_str())); });
}

void rmdir(fuse_req_t req, fuse_ino_t parent, const char *name) {
    later->after(req, delays().write,
                 [req, path = nodes.child(parent, name)] { replyResult(req, ::rmdir(path.c_str())); });
}

void symlink(fuse_req_t req, const char *target, fuse_ino_t parent, const char *name) {
    later->after(req, delays().write, [req, target = std::string(target), path = nodes.child(parent, name)] {
        if (::symlink(target.c_str(), path.c_str()) != 0)
            fuse_reply_err(req, errno);
        else
            replyEntry(req, path);
    });
}

void rename(fuse_req_t req, fuse_ino_t parent, const char *name, fuse_ino_t newParent, const char *newName,
            unsigned flags) {
    later->after(req, delays().write,
                 [req, from = nodes.child(parent, name), to = nodes.child(newParent, newName), flags] {
                     const int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
                     if (result == 0)
                         nodes.moved(from, to);
                     replyResult(req, result);
                 });
}

void link(fuse_req_t req, fuse_ino_t node, fuse_ino_t newParent, const char *newName) {
    later->after(req, delays().write, [req, node, path = nodes.child(newParent, newName)] {
        if (::link(nodes.path(node).c_str(), path.c_str()) != 0)
            fuse_reply_err(req, errno);
        else
            replyEntry(req, path);
    });
}

void open(fuse_req_t req, fuse_ino_t node, fuse_file_info *file) {
    later->after(req, delays().read, [req, node, answer = *file]() mutable {
        const int fd = ::open(nodes.path(node).c_str(), answer.flags & ~(O_CREAT | O_EXCL | O_NOCTTY));
        if (fd < 0) {
            fuse_reply_err(req, errno);
            return;
        }
        answer.fh = static_cast<uint64_t>(fd);
        if (fuse_reply_open(req, &answer) != 0)
            ::close(fd);
    });
}

void read(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info *file) {
    std::vector<char> bytes(size);
    const auto length = ::pread(static_cast<int>(file->fh), bytes.data(), size, offset);
    if (length < 0)
        fuse_reply_err(req, errno);
    else
        fuse_reply_buf(req, bytes.data(), static_cast<size_t>(length));
}

void write(fuse_req_t req, fuse_ino_t, const char *buffer, size_t size, off_t offset, fuse_file_info *file) {
    later->after(req, delays().write,
                 [req, bytes = std::string(buffer, size), offset, fd = static_cast<int>(file->fh)] {
                     const auto written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
                     if (written < 0)
                         fuse_reply_err(req, errno);
                     else
                         fuse_reply_write(req, static_cast<size_t>(written));
                 });
}

void release(fuse_req_t req, fuse_ino_t, fuse_file_info *file) {
    ::close(static_cast<int>(file->fh));
    fuse_reply_err(req, 0);
}

void fsync(fuse_req_t req, fuse_ino_t, int dataOnly, fuse_file_info *file) {
    later->after(req, delays().write, [req, dataOnly, fd = static_cast<int>(file->fh)] {
        replyResult(req, dataOnly ? ::fdatasync(fd) : ::fsync(fd));
    });
}

void opendir(fuse_req_t req, fuse_ino_t node, fuse_file_info *file) {
    file->fh = reinterpret_cast<uint64_t>(new Listing{nodes.path(node), {}});
    fuse_reply_open(req, file);
}

// A reading waits once, at its first READDIR: the kernel holds the folder's lock meanwhile.
void readdir(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info *file) {
    auto *listing = reinterpret_cast<Listing *>(file->fh);
    auto answer = [req, size, offset, listing] {
        if (offset == 0) {
            listing->entries.clear();
            DIR *folder = ::opendir(listing->path.c_str());
            if (!folder) {
                fuse_reply_err(req, errno);
                return;
            }
            while (const dirent *entry = ::readdir(folder)) {
                struct stat attr {};
                const std::string name = entry->d_name;
                if (name == "." || name == "..") {
                    attr.st_mode = S_IFDIR;
                    attr.st_ino = FUSE_ROOT_ID; // a C library skips an entry numbered 0
                } else if (!attributes(listing->path + "/" + name, attr))
                    continue;
                listing->entries.emplace_back(name, attr);
            }
            ::closedir(folder);
        }
        std::vector<char> buffer(size);
        size_t used = 0;
        for (auto at = static_cast<size_t>(offset); at < listing->entries.size(); ++at) {
            const auto &[name, attr] = listing->entries[at];
            const auto length = fuse_add_direntry(req, buffer.data() + used, size - used, name.c_str(), &attr,
                                                  static_cast<off_t>(at + 1));
            if (length > size - used)
                break;
            used += length;
        }
        fuse_reply_buf(req, buffer.data(), used);
    };
    later->after(req, offset == 0 ? delays().listing : Delay::zero(), answer);
}

void releasedir(fuse_req_t req, fuse_ino_t, fuse_file_info *file) {
    delete reinterpret_cast<Listing *>(file->fh);
    fuse_reply_err(req, 0);
}

void fsyncdir(fuse_req_t req, fuse_ino_t, int, fuse_file_info *) {
    later->after(req, delays().write, [req] { fuse_reply_err(req, 0); });
}

void statfs(fuse_req_t req, fuse_ino_t) {
    later->after(req, delays().lookup, [req] {
        struct statvfs figures {};
        if (::statvfs(backing.c_str(), &figures) != 0)
            fuse_reply_err(req, errno);
        else
            fuse_reply_statfs(req, &figures);
    });
}

void access(fuse_req_t req, fuse_ino_t node, int mask) {
    later->after(req, delays().lookup,
                 [req, node, mask] { replyResult(req, ::access(nodes.path(node).c_str(), mask)); });
}

void create(fuse_req_t req, fuse_ino_t parent, const char *name, mode_t mode, fuse_file_info *file) {
    later->after(req, delays().write,
                 [req, path = nodes.child(parent, name), mode, answer = *file]() mutable {
                     const int fd = ::open(path.c_str(), answer.flags | O_CREAT, mode);
                     if (fd < 0) {
                         fuse_reply_err(req, errno);
                         return;
                     }
                     fuse_entry_param entry{};
                     if (!attributes(path, entry.attr)) {
                         fuse_reply_err(req, errno);
                         ::close(fd);
                         return;
                     }
                     entry.ino = entry.attr.st_ino;
                     answer.fh = static_cast<uint64_t>(fd);
                     if (fuse_reply_create(req, &entry, &answer) != 0)
                         ::close(fd);
                 });
}

Delay delayArgument(const char *text) {
    return Delay(std::strtoll(text, nullptr, 10));
}

// "<lookup> <listing> <read> <write>" (milliseconds, -1 never) a line: the delays from now on,
// answered "ok" once in force.
void takeDelaysFromInput() {
    char line[128];
    while (std::fgets(line, sizeof line, stdin)) {
        long long lookup = 0, listing = 0, read = 0, write = 0;
        if (std::sscanf(line, "%lld %lld %lld %lld", &lookup, &listing, &read, &write) != 4)
            continue;
        {
            std::lock_guard lock(delaysMutex);
            delaysInForce = {Delay(lookup), Delay(listing), Delay(read), Delay(write)};
        }
        std::printf("ok\n");
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 7) {
        std::printf(
            "usage: fuse-share <mount point> <backing> <lookup ms> <listing ms> <read ms> <write ms>\n");
        return 2;
    }
    // The share ends with the test that started it, whatever way that test ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string mountPoint = argv[1];
    backing = argv[2];
    delaysInForce = {delayArgument(argv[3]), delayArgument(argv[4]), delayArgument(argv[5]),
                     delayArgument(argv[6])};
    later = new Later;

    fuse_lowlevel_ops operations{};
    operations.init = init;
    operations.lookup = lookup;
    operations.forget = forget;
    operations.getattr = getattr;
    operations.setattr = setattr;
    operations.readlink = readlink;
    operations.mknod = mknod;
    operations.mkdir = mkdir;
    operations.unlink = unlink;
    operations.rmdir = rmdir;
    operations.symlink = symlink;
    operations.rename = rename;
    operations.link = link;
    operations.open = open;
    operations.read = read;
    operations.write = write;
    operations.release = release;
    operations.fsync = fsync;
    operations.opendir = opendir;
    operations.readdir = readdir;
    operations.releasedir = releasedir;
    operations.fsyncdir = fsyncdir;
    operations.statfs = statfs;
    operations.access = access;
    operations.create = create;

    char program[] = "fuse-share", option[] = "-o", options[] = "fsname=fuse-share,subtype=test";
    char *arguments[] = {program, option, options, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, arguments);
    fuse_session *session = fuse_session_new(&args, &operations, sizeof operations, nullptr);
    if (!session || fuse_set_signal_handlers(session) != 0) {
        std::printf("cannot start a FUSE session\n");
        return 1;
    }
    if (fuse_session_mount(session, mountPoint.c_str()) != 0) {
        std::printf("cannot mount a FUSE file system at %s (needs /dev/fuse and root or fusermount3)\n",
                    mountPoint.c_str());
        return 1;
    }
    std::printf("ready\n");
    std::thread(takeDelaysFromInput).detach();
    fuse_session_loop(session);
    fuse_session_unmount(session);
    // Requests still held are left unanswered; the connection goes with the process.
    std::_Exit(0);
}
