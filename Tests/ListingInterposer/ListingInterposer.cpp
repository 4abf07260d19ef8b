// Stands between a process and the C library's folder reading: a reading of a folder that holds
// the named pipe `.listing-held` stops before its first entry, one that holds `.listing-held-at-end`
// once it has read them all, each until the test that made the pipe lets it go. So a test holds a
// folder's listing as long as it likes, as a slow network share or a waking disk holds it, on any
// machine (no FUSE needed). Every other folder reads as the C library reads it.

#include <cerrno>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

template <class Function> Function next(const char *name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Waits while the test holds the pipe `name` in the folder `dir` reads: its reading end opens at
// once, and the reading waits until the test writes into the pipe (the release, which leaves its byte
// for every reading) or a writing end the test opened closes. Only the pipe itself is waited on;
// errno is kept, since a reader tells the end of a folder from a failure by it.
void waitOn(DIR *dir, const char *name) {
    const int saved = errno;
    const int folder = ::dirfd(dir);
    struct stat held {};
    if (folder >= 0 && ::fstatat(folder, name, &held, AT_SYMLINK_NOFOLLOW) == 0 && S_ISFIFO(held.st_mode)) {
        const int pipe = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (pipe >= 0) {
            pollfd released{pipe, POLLIN, 0};
            while (::poll(&released, 1, -1) < 0 && errno == EINTR) {
            }
            ::close(pipe);
        }
    }
    errno = saved;
}

// A reading starts where the folder's position is still its start.
void waitAtStart(DIR *dir) {
    if (::telldir(dir) == 0)
        waitOn(dir, ".listing-held");
}

} // namespace

extern "C" {

struct dirent *readdir(DIR *dir) {
    static const auto real = next<struct dirent *(*)(DIR *)>("readdir");
    waitAtStart(dir);
    return real(dir);
}

struct dirent64 *readdir64(DIR *dir) {
    static const auto real = next<struct dirent64 *(*)(DIR *)>("readdir64");
    waitAtStart(dir);
    return real(dir);
}

int closedir(DIR *dir) {
    static const auto real = next<int (*)(DIR *)>("closedir");
    waitOn(dir, ".listing-held-at-end");
    return real(dir);
}
}
