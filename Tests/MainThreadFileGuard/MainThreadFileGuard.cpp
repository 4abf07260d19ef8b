// Stands between the program and the C library's file-system calls and writes down each one its
// main thread makes on a path inside the watched folders (a person's home, a share) and outside its
// own folders, with a short backtrace. The main thread answers the keyboard tap: a call there on a
// person's folder waits as long as that folder's disk or share does, and a share that never answers
// holds it for good. The test that started the program fails on any such line.
//
// Given as LD_PRELOAD with, in the environment:
//   MAIN_THREAD_FILE_GUARD_PROGRAM  the executable guarded (any other process that inherits the
//                                   preload, a child the program starts, is left alone)
//   MAIN_THREAD_FILE_GUARD_LOG      the file the lines are appended to ("guarding <pid>" once the
//                                   guard is live in the program, then a block per call)
//   MAIN_THREAD_FILE_GUARD_WATCH    the watched folders, separated by ':'
//   MAIN_THREAD_FILE_GUARD_OWN      the program's own folders inside them, separated by ':'; one
//                                   written "<folder>/.*" stands for every hidden entry directly in
//                                   that folder. The folders on the way to one (looked at themselves,
//                                   not their contents) are passed too.

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace {

bool live = false;
int logFile = -1;
std::vector<std::string> watched, own;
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

bool watchedPath(const std::string &path) {
    for (const auto &root : watched)
        if (within(path, root))
            return true;
    return false;
}

bool ownPath(const std::string &path) {
    for (const auto &folder : own) {
        const bool hidden = folder.size() >= 3 && folder.compare(folder.size() - 3, 3, "/.*") == 0;
        const auto base = hidden ? folder.substr(0, folder.size() - 2) : folder; // "<folder>/" when hidden
        if (hidden ? startsWith(path, base + ".") : within(path, folder))
            return true;
        if (startsWith(base, path + "/") || base == path + "/")
            return true; // on the way to it
    }
    return false;
}

// The folder an open descriptor stands for, as the kernel names it (no file system is asked).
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
    const auto where = absolute(folder, path);
    if (watchedPath(where) && !ownPath(where)) {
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
    watched = folders(std::getenv("MAIN_THREAD_FILE_GUARD_WATCH"));
    own = folders(std::getenv("MAIN_THREAD_FILE_GUARD_OWN"));
    void *warm[1];
    ::backtrace(warm, 1); // loads the unwinder now, not inside a guarded call
    write("guarding " + std::to_string(::getpid()) + "\n");
    live = true;
}

} // namespace

// One definition per entry point of the C library: writes the call down, then makes it.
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
GUARD(char *, realpath, (const char *path, char *resolved), AT_FDCWD, path, (path, resolved))
GUARD(char *, canonicalize_file_name, (const char *path), AT_FDCWD, path, (path))
GUARD(ssize_t, readlink, (const char *path, char *buffer, size_t size), AT_FDCWD, path, (path, buffer, size))
GUARD(ssize_t, readlinkat, (int folder, const char *path, char *buffer, size_t size), folder, path,
      (folder, path, buffer, size))
GUARD(DIR *, opendir, (const char *path), AT_FDCWD, path, (path))
// A folder's reading is written down once, at its start.
GUARD(struct dirent *, readdir, (DIR * folder), ::dirfd(folder), ::telldir(folder) == 0 ? "" : nullptr,
      (folder))
GUARD(struct dirent64 *, readdir64, (DIR * folder), ::dirfd(folder), ::telldir(folder) == 0 ? "" : nullptr,
      (folder))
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
GUARD(int, fchmodat, (int folder, const char *path, mode_t mode, int flags), folder, path,
      (folder, path, mode, flags))
GUARD(int, chown, (const char *path, uid_t owner, gid_t group), AT_FDCWD, path, (path, owner, group))
GUARD(int, lchown, (const char *path, uid_t owner, gid_t group), AT_FDCWD, path, (path, owner, group))
GUARD(int, utimensat, (int folder, const char *path, const struct timespec times[2], int flags), folder, path,
      (folder, path, times, flags))
GUARD(int, utime, (const char *path, const struct utimbuf *times), AT_FDCWD, path, (path, times))
GUARD(int, utimes, (const char *path, const struct timeval times[2]), AT_FDCWD, path, (path, times))
GUARD(int, lutimes, (const char *path, const struct timeval times[2]), AT_FDCWD, path, (path, times))
