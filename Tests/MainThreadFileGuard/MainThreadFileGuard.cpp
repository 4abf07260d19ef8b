// Stands between the program and the C library's file-system calls and writes down each one its
// main thread makes on a path outside the folders it may touch there, with a short backtrace. The
// main thread answers the keyboard tap: a call there on a person's folder, a share or anything else
// whose cost someone else sets waits as long as that disk or share does, and a share that never
// answers holds it for good. The test that started the program fails on any such line.
//
// It is an allowlist: the program's bundle, its own data and temporary folders and the system's
// read-only folders are allowed, and every other path is written down, a person's home, a share
// and /Users/Shared alike. A call is judged by the path it names, made absolute against the working
// folder or the descriptor it starts from (a name below "/proc/self/fd/<n>" too), with "." and ".."
// taken by their spelling (a link inside an allowed folder is not followed); a descriptor that is no
// file (a socket, a pipe) names none.
// The C library's calls inside itself do not pass through here, so every entry point that walks,
// resolves or creates on its own (scandir, nftw, glob, realpath, the mkstemp family, pathconf …)
// has a stand of its own; a system call made without the C library is not seen.
//
// Given as LD_PRELOAD with, in the environment:
//   MAIN_THREAD_FILE_GUARD_PROGRAM  the executable guarded (any other process that inherits the
//                                   preload, a child the program starts, is left alone, a copy of the
//                                   program itself included)
//   MAIN_THREAD_FILE_GUARD_LOG      the file the lines are appended to ("guarding <pid>" once the
//                                   guard is live in the program, then a block per call)
//   MAIN_THREAD_FILE_GUARD_ALLOW    the folders the main thread may touch, separated by ':'; one
//                                   written "<folder>/.*" stands for every hidden entry directly in
//                                   that folder. The folders on the way to one (looked at themselves,
//                                   not their contents) are passed too.

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <fts.h>
#include <ftw.h>
#include <glob.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace {

bool live = false;
int logFile = -1;
std::vector<std::string> allowed;
// The guard's own work (a backtrace loads its unwinder through the C library) is not the program's.
thread_local bool busy = false;

template <class Function> Function next(const char *name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

std::vector<std::string> folders(const char *list) {
    std::vector<std::string> out;
    std::string all = list ? list : "";
    for (size_t start = 0; start <= all.size();) {
        const auto end = std::min(all.find(':', start), all.size());
        if (end > start)
            out.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool startsWith(const std::string &text, const std::string &start) {
    return text.compare(0, start.size(), start) == 0;
}

bool within(const std::string &path, const std::string &root) {
    return startsWith(path, root) && (path.size() == root.size() || path[root.size()] == '/');
}

bool allowedPath(const std::string &path) {
    if (path == "/")
        return true;
    for (const auto &folder : allowed) {
        const bool hidden = folder.size() >= 3 && folder.compare(folder.size() - 3, 3, "/.*") == 0;
        const auto base = hidden ? folder.substr(0, folder.size() - 2) : folder; // "<folder>/" when hidden
        if (hidden ? startsWith(path, base + ".") : within(path, folder))
            return true;
        if (startsWith(base, path + "/") || base == path + "/")
            return true; // on the way to it
    }
    return false;
}

// "." and ".." by their spelling, so "<allowed>/../elsewhere" is judged as "elsewhere".
std::string plain(const std::string &path) {
    std::vector<std::string> parts;
    for (size_t start = 0; start < path.size();) {
        const auto end = std::min(path.find('/', start), path.size());
        const auto part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    std::string out;
    for (const auto &part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

// What an open descriptor stands for, as the kernel names it (no file system is asked).
std::string pathOf(int descriptor) {
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const auto length = ::syscall(SYS_readlink, link, target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

std::string absolute(int folder, const char *path) {
    if (path[0] == '/')
        return path;
    std::string base;
    if (folder == AT_FDCWD) {
        char cwd[PATH_MAX];
        if (::syscall(SYS_getcwd, cwd, sizeof cwd) > 0)
            base = cwd;
    } else
        base = pathOf(folder);
    if (path[0] == '\0')
        return base;
    return base + "/" + path;
}

// A name below a descriptor ("/proc/self/fd/<n>/…", as a held folder is reached) is judged as a name
// below the file the descriptor stands for: the kernel walks there, not into /proc.
std::string throughDescriptor(const std::string &path) {
    static const std::string descriptors = "/proc/self/fd/";
    if (!startsWith(path, descriptors))
        return path;
    const auto end = std::min(path.find('/', descriptors.size()), path.size());
    const auto target = pathOf(std::atoi(path.substr(descriptors.size(), end - descriptors.size()).c_str()));
    return target.starts_with("/") ? target + path.substr(end) : path;
}

void write(const std::string &text) {
    for (size_t done = 0; done < text.size();) {
        const auto written = ::syscall(SYS_write, logFile, text.data() + done, text.size() - done);
        if (written <= 0)
            return;
        done += static_cast<size_t>(written);
    }
}

void record(const char *call, int folder, const char *path) {
    if (!live || busy || !path || ::syscall(SYS_gettid) != ::getpid())
        return;
    busy = true;
    const int saved = errno;
    const auto where = throughDescriptor(absolute(folder, path));
    // A socket, a pipe, an anonymous node or a file in memory names no place on a disk.
    if (where.starts_with("/") && !where.starts_with("/memfd:") && !allowedPath(plain(where))) {
        write(std::string("main thread ") + call + " " + where + "\n");
        void *frames[16];
        const int count = ::backtrace(frames, 16);
        // The first frames are the guard's own.
        for (int at = 2; at < count; ++at) {
            write("    ");
            ::backtrace_symbols_fd(frames + at, 1, logFile);
        }
    }
    errno = saved;
    busy = false;
}

__attribute__((constructor)) void start() {
    const char *program = std::getenv("MAIN_THREAD_FILE_GUARD_PROGRAM");
    const char *log = std::getenv("MAIN_THREAD_FILE_GUARD_LOG");
    if (!program || !log)
        return;
    char self[PATH_MAX];
    const auto length = ::syscall(SYS_readlink, "/proc/self/exe", self, sizeof self - 1);
    if (length <= 0 || std::string(self, static_cast<size_t>(length)) != program)
        return;
    logFile = static_cast<int>(
        ::syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (logFile < 0)
        return;
    allowed = folders(std::getenv("MAIN_THREAD_FILE_GUARD_ALLOW"));
    // A copy the program starts itself (its update helper, its archive check: tools without a
    // tap) inherits the preload but is not guarded.
    ::unsetenv("MAIN_THREAD_FILE_GUARD_PROGRAM");
    void *warm[1];
    ::backtrace(warm, 1); // loads the unwinder now, not inside a guarded call
    write("guarding " + std::to_string(::getpid()) + "\n");
    live = true;
}

} // namespace

#define GUARD(result, name, parameters, folder, path, arguments)                                             \
    extern "C" result name parameters {                                                                      \
        static const auto real = next<result(*) parameters>(#name);                                          \
        record(#name, folder, path);                                                                         \
        return real arguments;                                                                               \
    }

// The ones that take a mode only when they create.
#define GUARD_OPEN(name, parameters, folder, path, arguments, with)                                          \
    extern "C" int name parameters {                                                                         \
        static const auto real = next<int (*)(with, ...)>(#name);                                            \
        mode_t mode = 0;                                                                                     \
        if (flags & (O_CREAT | O_TMPFILE)) {                                                                 \
            va_list rest;                                                                                    \
            va_start(rest, flags);                                                                           \
            mode = static_cast<mode_t>(va_arg(rest, int));                                                   \
            va_end(rest);                                                                                    \
        }                                                                                                    \
        record(#name, folder, path);                                                                         \
        return real arguments;                                                                               \
    }

// A call on an open descriptor: it waits on the file system the descriptor's file lives on.
#define GUARD_FD(result, name, parameters, descriptor, arguments)                                            \
    GUARD(result, name, parameters, descriptor, "", arguments)

GUARD(int, stat, (const char *path, struct stat *buffer), AT_FDCWD, path, (path, buffer))
GUARD(int, stat64, (const char *path, struct stat64 *buffer), AT_FDCWD, path, (path, buffer))
GUARD(int, lstat, (const char *path, struct stat *buffer), AT_FDCWD, path, (path, buffer))
GUARD(int, lstat64, (const char *path, struct stat64 *buffer), AT_FDCWD, path, (path, buffer))
GUARD(int, fstatat, (int folder, const char *path, struct stat *buffer, int flags), folder, path,
      (folder, path, buffer, flags))
GUARD(int, fstatat64, (int folder, const char *path, struct stat64 *buffer, int flags), folder, path,
      (folder, path, buffer, flags))
GUARD(int, __xstat, (int version, const char *path, struct stat *buffer), AT_FDCWD, path,
      (version, path, buffer))
GUARD(int, __xstat64, (int version, const char *path, struct stat64 *buffer), AT_FDCWD, path,
      (version, path, buffer))
GUARD(int, __lxstat, (int version, const char *path, struct stat *buffer), AT_FDCWD, path,
      (version, path, buffer))
GUARD(int, __lxstat64, (int version, const char *path, struct stat64 *buffer), AT_FDCWD, path,
      (version, path, buffer))
GUARD(int, __fxstatat, (int version, int folder, const char *path, struct stat *buffer, int flags), folder,
      path, (version, folder, path, buffer, flags))
GUARD(int, __fxstatat64, (int version, int folder, const char *path, struct stat64 *buffer, int flags),
      folder, path, (version, folder, path, buffer, flags))
GUARD(int, statx, (int folder, const char *path, int flags, unsigned mask, struct statx *buffer), folder,
      path, (folder, path, flags, mask, buffer))
GUARD(int, statfs, (const char *path, struct statfs *buffer), AT_FDCWD, path, (path, buffer))
GUARD(int, statfs64, (const char *path, struct statfs64 *buffer), AT_FDCWD, path, (path, buffer))
GUARD(int, statvfs, (const char *path, struct statvfs *buffer), AT_FDCWD, path, (path, buffer))
GUARD(int, statvfs64, (const char *path, struct statvfs64 *buffer), AT_FDCWD, path, (path, buffer))
GUARD(long, pathconf, (const char *path, int name), AT_FDCWD, path, (path, name))
GUARD_FD(int, fstat, (int file, struct stat *buffer), file, (file, buffer))
GUARD_FD(int, fstat64, (int file, struct stat64 *buffer), file, (file, buffer))
GUARD_FD(int, __fxstat, (int version, int file, struct stat *buffer), file, (version, file, buffer))
GUARD_FD(int, __fxstat64, (int version, int file, struct stat64 *buffer), file, (version, file, buffer))
GUARD_FD(int, fstatfs, (int file, struct statfs *buffer), file, (file, buffer))
GUARD_FD(int, fstatfs64, (int file, struct statfs64 *buffer), file, (file, buffer))
GUARD_FD(int, fstatvfs, (int file, struct statvfs *buffer), file, (file, buffer))
GUARD_FD(int, fstatvfs64, (int file, struct statvfs64 *buffer), file, (file, buffer))
GUARD(int, access, (const char *path, int mode), AT_FDCWD, path, (path, mode))
GUARD(int, euidaccess, (const char *path, int mode), AT_FDCWD, path, (path, mode))
GUARD(int, eaccess, (const char *path, int mode), AT_FDCWD, path, (path, mode))
GUARD(int, faccessat, (int folder, const char *path, int mode, int flags), folder, path,
      (folder, path, mode, flags))
GUARD_OPEN(open, (const char *path, int flags, ...), AT_FDCWD, path, (path, flags, mode), const char *)
GUARD_OPEN(open64, (const char *path, int flags, ...), AT_FDCWD, path, (path, flags, mode), const char *)
GUARD_OPEN(openat, (int folder, const char *path, int flags, ...), folder, path, (folder, path, flags, mode),
           int)
GUARD_OPEN(openat64, (int folder, const char *path, int flags, ...), folder, path,
           (folder, path, flags, mode), int)
GUARD(int, __open_2, (const char *path, int flags), AT_FDCWD, path, (path, flags))
GUARD(int, __open64_2, (const char *path, int flags), AT_FDCWD, path, (path, flags))
GUARD(int, __openat_2, (int folder, const char *path, int flags), folder, path, (folder, path, flags))
GUARD(int, __openat64_2, (int folder, const char *path, int flags), folder, path, (folder, path, flags))
GUARD(int, creat, (const char *path, mode_t mode), AT_FDCWD, path, (path, mode))
GUARD(int, creat64, (const char *path, mode_t mode), AT_FDCWD, path, (path, mode))
GUARD(FILE *, fopen, (const char *path, const char *mode), AT_FDCWD, path, (path, mode))
GUARD(FILE *, fopen64, (const char *path, const char *mode), AT_FDCWD, path, (path, mode))
GUARD(FILE *, freopen, (const char *path, const char *mode, FILE *stream), AT_FDCWD, path,
      (path, mode, stream))
GUARD(FILE *, freopen64, (const char *path, const char *mode, FILE *stream), AT_FDCWD, path,
      (path, mode, stream))
GUARD(int, mkstemp, (char *path), AT_FDCWD, path, (path))
GUARD(int, mkstemp64, (char *path), AT_FDCWD, path, (path))
GUARD(int, mkostemp, (char *path, int flags), AT_FDCWD, path, (path, flags))
GUARD(int, mkostemp64, (char *path, int flags), AT_FDCWD, path, (path, flags))
GUARD(int, mkstemps, (char *path, int suffix), AT_FDCWD, path, (path, suffix))
GUARD(int, mkstemps64, (char *path, int suffix), AT_FDCWD, path, (path, suffix))
GUARD(int, mkostemps, (char *path, int suffix, int flags), AT_FDCWD, path, (path, suffix, flags))
GUARD(int, mkostemps64, (char *path, int suffix, int flags), AT_FDCWD, path, (path, suffix, flags))
GUARD(char *, mkdtemp, (char *path), AT_FDCWD, path, (path))
GUARD(char *, realpath, (const char *path, char *resolved), AT_FDCWD, path, (path, resolved))
GUARD(char *, __realpath_chk, (const char *path, char *resolved, size_t size), AT_FDCWD, path,
      (path, resolved, size))
GUARD(char *, canonicalize_file_name, (const char *path), AT_FDCWD, path, (path))
GUARD(ssize_t, readlink, (const char *path, char *buffer, size_t size), AT_FDCWD, path, (path, buffer, size))
GUARD(ssize_t, __readlink_chk, (const char *path, char *buffer, size_t size, size_t room), AT_FDCWD, path,
      (path, buffer, size, room))
GUARD(ssize_t, readlinkat, (int folder, const char *path, char *buffer, size_t size), folder, path,
      (folder, path, buffer, size))
GUARD(ssize_t, __readlinkat_chk, (int folder, const char *path, char *buffer, size_t size, size_t room),
      folder, path, (folder, path, buffer, size, room))
GUARD(DIR *, opendir, (const char *path), AT_FDCWD, path, (path))
// A folder's reading is written down once, at its start.
GUARD(struct dirent *, readdir, (DIR * folder), ::dirfd(folder), ::telldir(folder) == 0 ? "" : nullptr,
      (folder))
GUARD(struct dirent64 *, readdir64, (DIR * folder), ::dirfd(folder), ::telldir(folder) == 0 ? "" : nullptr,
      (folder))
GUARD(int, readdir_r, (DIR * folder, struct dirent *entry, struct dirent **result), ::dirfd(folder),
      ::telldir(folder) == 0 ? "" : nullptr, (folder, entry, result))
GUARD(int, readdir64_r, (DIR * folder, struct dirent64 *entry, struct dirent64 **result), ::dirfd(folder),
      ::telldir(folder) == 0 ? "" : nullptr, (folder, entry, result))
// The walks the C library makes itself.
GUARD(int, scandir,
      (const char *path, struct dirent ***list, int (*filter)(const struct dirent *),
       int (*order)(const struct dirent **, const struct dirent **)),
      AT_FDCWD, path, (path, list, filter, order))
GUARD(int, scandir64,
      (const char *path, struct dirent64 ***list, int (*filter)(const struct dirent64 *),
       int (*order)(const struct dirent64 **, const struct dirent64 **)),
      AT_FDCWD, path, (path, list, filter, order))
GUARD(int, scandirat,
      (int folder, const char *path, struct dirent ***list, int (*filter)(const struct dirent *),
       int (*order)(const struct dirent **, const struct dirent **)),
      folder, path, (folder, path, list, filter, order))
GUARD(int, scandirat64,
      (int folder, const char *path, struct dirent64 ***list, int (*filter)(const struct dirent64 *),
       int (*order)(const struct dirent64 **, const struct dirent64 **)),
      folder, path, (folder, path, list, filter, order))
GUARD(int, ftw, (const char *path, int (*visit)(const char *, const struct stat *, int), int open), AT_FDCWD,
      path, (path, visit, open))
GUARD(int, ftw64, (const char *path, int (*visit)(const char *, const struct stat64 *, int), int open),
      AT_FDCWD, path, (path, visit, open))
GUARD(int, nftw,
      (const char *path, int (*visit)(const char *, const struct stat *, int, struct FTW *), int open,
       int flags),
      AT_FDCWD, path, (path, visit, open, flags))
GUARD(int, nftw64,
      (const char *path, int (*visit)(const char *, const struct stat64 *, int, struct FTW *), int open,
       int flags),
      AT_FDCWD, path, (path, visit, open, flags))
GUARD(int, glob, (const char *pattern, int flags, int (*error)(const char *, int), glob_t *found), AT_FDCWD,
      pattern, (pattern, flags, error, found))
GUARD(int, glob64, (const char *pattern, int flags, int (*error)(const char *, int), glob64_t *found),
      AT_FDCWD, pattern, (pattern, flags, error, found))
GUARD(FTS *, fts_open, (char *const *paths, int options, int (*order)(const FTSENT **, const FTSENT **)),
      AT_FDCWD, paths ? paths[0] : nullptr, (paths, options, order))
GUARD(int, mkdir, (const char *path, mode_t mode), AT_FDCWD, path, (path, mode))
GUARD(int, mkdirat, (int folder, const char *path, mode_t mode), folder, path, (folder, path, mode))
GUARD(int, rename, (const char *from, const char *to), AT_FDCWD, from, (from, to))
GUARD(int, renameat, (int folder, const char *from, int toFolder, const char *to), folder, from,
      (folder, from, toFolder, to))
GUARD(int, renameat2, (int folder, const char *from, int toFolder, const char *to, unsigned flags), folder,
      from, (folder, from, toFolder, to, flags))
GUARD(int, unlink, (const char *path), AT_FDCWD, path, (path))
GUARD(int, unlinkat, (int folder, const char *path, int flags), folder, path, (folder, path, flags))
GUARD(int, rmdir, (const char *path), AT_FDCWD, path, (path))
GUARD(int, remove, (const char *path), AT_FDCWD, path, (path))
GUARD(int, link, (const char *from, const char *to), AT_FDCWD, to, (from, to))
GUARD(int, linkat, (int folder, const char *from, int toFolder, const char *to, int flags), toFolder, to,
      (folder, from, toFolder, to, flags))
GUARD(int, symlink, (const char *target, const char *path), AT_FDCWD, path, (target, path))
GUARD(int, symlinkat, (const char *target, int folder, const char *path), folder, path,
      (target, folder, path))
GUARD(int, truncate, (const char *path, off_t length), AT_FDCWD, path, (path, length))
GUARD(int, truncate64, (const char *path, off64_t length), AT_FDCWD, path, (path, length))
GUARD(int, chmod, (const char *path, mode_t mode), AT_FDCWD, path, (path, mode))
GUARD(int, lchmod, (const char *path, mode_t mode), AT_FDCWD, path, (path, mode))
GUARD(int, fchmodat, (int folder, const char *path, mode_t mode, int flags), folder, path,
      (folder, path, mode, flags))
GUARD(int, chown, (const char *path, uid_t owner, gid_t group), AT_FDCWD, path, (path, owner, group))
GUARD(int, lchown, (const char *path, uid_t owner, gid_t group), AT_FDCWD, path, (path, owner, group))
GUARD(int, fchownat, (int folder, const char *path, uid_t owner, gid_t group, int flags), folder, path,
      (folder, path, owner, group, flags))
GUARD(int, utimensat, (int folder, const char *path, const struct timespec times[2], int flags), folder, path,
      (folder, path, times, flags))
GUARD(int, utime, (const char *path, const struct utimbuf *times), AT_FDCWD, path, (path, times))
GUARD(int, utimes, (const char *path, const struct timeval times[2]), AT_FDCWD, path, (path, times))
GUARD(int, lutimes, (const char *path, const struct timeval times[2]), AT_FDCWD, path, (path, times))
GUARD(int, futimesat, (int folder, const char *path, const struct timeval times[2]), folder, path,
      (folder, path, times))
GUARD(int, mkfifo, (const char *path, mode_t mode), AT_FDCWD, path, (path, mode))
GUARD(int, mkfifoat, (int folder, const char *path, mode_t mode), folder, path, (folder, path, mode))
GUARD(int, mknod, (const char *path, mode_t mode, dev_t device), AT_FDCWD, path, (path, mode, device))
GUARD(int, mknodat, (int folder, const char *path, mode_t mode, dev_t device), folder, path,
      (folder, path, mode, device))
GUARD_FD(int, fchmod, (int file, mode_t mode), file, (file, mode))
GUARD_FD(int, fchown, (int file, uid_t owner, gid_t group), file, (file, owner, group))
GUARD_FD(int, ftruncate, (int file, off_t length), file, (file, length))
GUARD_FD(int, ftruncate64, (int file, off64_t length), file, (file, length))
GUARD_FD(int, futimens, (int file, const struct timespec times[2]), file, (file, times))
GUARD_FD(int, fsync, (int file), file, (file))
GUARD_FD(int, fdatasync, (int file), file, (file))
GUARD(ssize_t, getxattr, (const char *path, const char *name, void *value, size_t size), AT_FDCWD, path,
      (path, name, value, size))
GUARD(ssize_t, lgetxattr, (const char *path, const char *name, void *value, size_t size), AT_FDCWD, path,
      (path, name, value, size))
GUARD_FD(ssize_t, fgetxattr, (int file, const char *name, void *value, size_t size), file,
         (file, name, value, size))
GUARD(int, setxattr, (const char *path, const char *name, const void *value, size_t size, int flags),
      AT_FDCWD, path, (path, name, value, size, flags))
GUARD(int, lsetxattr, (const char *path, const char *name, const void *value, size_t size, int flags),
      AT_FDCWD, path, (path, name, value, size, flags))
GUARD_FD(int, fsetxattr, (int file, const char *name, const void *value, size_t size, int flags), file,
         (file, name, value, size, flags))
GUARD(ssize_t, listxattr, (const char *path, char *list, size_t size), AT_FDCWD, path, (path, list, size))
GUARD(ssize_t, llistxattr, (const char *path, char *list, size_t size), AT_FDCWD, path, (path, list, size))
GUARD_FD(ssize_t, flistxattr, (int file, char *list, size_t size), file, (file, list, size))
GUARD(int, removexattr, (const char *path, const char *name), AT_FDCWD, path, (path, name))
GUARD(int, lremovexattr, (const char *path, const char *name), AT_FDCWD, path, (path, name))
GUARD_FD(int, fremovexattr, (int file, const char *name), file, (file, name))
GUARD(int, inotify_add_watch, (int watcher, const char *path, uint32_t events), AT_FDCWD, path,
      (watcher, path, events))
GUARD(int, chdir, (const char *path), AT_FDCWD, path, (path))
GUARD_FD(int, fchdir, (int folder), folder, (folder))
