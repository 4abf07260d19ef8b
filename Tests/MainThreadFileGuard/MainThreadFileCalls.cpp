// A Qt program that makes file-system calls on its main thread, for the proof that the main-thread
// file guard sees each of them:
//   main-thread-file-calls <folder> <act>...   each act on its own path, "<folder>/<act>"
//   main-thread-file-calls --stat <path>...    a stat of each path; those after "--aside" on a
//                                              thread of its own
// An act is named after the call it must reach: a C-library entry point the program can call, or
// the way Qt and the standard library reach one ("QFileInfo::isDir"). What an act needs in place
// (a file, a folder, a link, an open descriptor) is made first on a thread of its own, which the
// guard leaves alone, so the main thread makes only the act's own calls.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStorageInfo>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fts.h>
#include <ftw.h>
#include <glob.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What must be at an act's path before it runs, and the descriptor it is given (-1: none).
enum class Needs { nothing, file, folder, link };

// One entry of the table in acts(): prepare() reads `needs` on the helper thread, and main() later
// calls `run` on the main thread with the same path and the descriptor prepare() returned.
struct Act {
    Needs needs;
    // The descriptor is -1 for acts that need nothing or a link, so those must work from the path
    // alone. Nothing is returned: whether the call succeeds does not matter, only that it is made.
    std::function<void(const std::string &path, int descriptor)> run;
};

// Entry points the headers no longer declare (the older stat forms) or declare only for checked
// builds, called by name as a program built against them does.
template <class Function> Function named(const char *name) {
    // RTLD_DEFAULT searches the loaded libraries in their load order, so a preloaded library's
    // function is found before the C library's. RTLD_NEXT would pass over that order and could
    // miss it. The caller states the full function type, which must match the real one exactly, as
    // nothing checks the cast.
    return reinterpret_cast<Function>(::dlsym(RTLD_DEFAULT, name));
}

// Puts in place what an act needs and returns an open descriptor to it, or -1 where there is none.
// It uses the ordinary library calls, so it has to run off the main thread; called there, its own
// calls would be written down along with the act's.
int prepare(const std::string &path, Needs needs) {
    switch (needs) {
    case Needs::nothing:
        return -1;
    case Needs::file:
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // it, so the file already holds its one byte when it is opened below.
        std::ofstream(path) << "x";
        // Open for writing as well as reading, because ftruncate refuses a descriptor that is
        // read-only. The same descriptor serves the acts that only look, such as fstat.
        return ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    case Needs::folder:
        fs::create_directories(path);
        // One entry inside gives the folder reads and the walks something to find.
        std::ofstream(path + "/entry") << "x";
        // A folder cannot be opened for writing, so this is read-only; that is enough for
        // fdopendir and fchdir. O_DIRECTORY makes the open fail if the path is anything but a
        // folder.
        return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    case Needs::link:
        // The link's text is all that the readlink acts read, so "target" need not exist. This
        // form of create_symlink throws when the path is already taken, so the folder given to the
        // program must not hold the act's name yet.
        fs::create_symlink("target", path);
        return -1;
    }
    // Each of the four needs returns above, so this is reached only by a value outside the
    // enumeration.
    return -1;
}

// closedir also closes the descriptor under the stream. The readdir acts therefore open their
// stream on a dup of the prepared descriptor, which leaves the prepared one open. The null check
// covers an opendir or fdopendir that failed.
void closeAll(DIR *folder) {
    if (folder)
        ::closedir(folder);
}

// The walks go on as long as the visitor returns 0; another value would end them at the first
// entry. Each of the four visitors exists because ftw, ftw64, nftw and nftw64 take different
// function types.
int visit(const char *, const struct stat *, int) {
    return 0;
}
int visit64(const char *, const struct stat64 *, int) {
    return 0;
}
int visitTree(const char *, const struct stat *, int, struct FTW *) {
    return 0;
}
int visitTree64(const char *, const struct stat64 *, int, struct FTW *) {
    return 0;
}

// `act` given the descriptor of the folder that holds `path` and the name there, that folder being
// the working folder meanwhile; both reached by system calls the guard does not stand before.
void inParent(const std::string &path, const std::function<void(int folder, const char *name)> &act) {
    // Splits the path so that the act gets only the last part: "/t/x" gives the folder "/t" and
    // the name "x".
    const auto at = fs::path(path);
    // A raw system call goes past the library functions the guard replaces, so opening the folder
    // leaves no line of its own and a line in the log can only come from the act. syscall returns
    // a long, hence the cast.
    const int folder = static_cast<int>(
        ::syscall(SYS_openat, AT_FDCWD, at.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ::syscall(SYS_fchdir, folder);
    // The temporary name lives until this call returns, so the act may use the pointer but must
    // not keep it. Afterwards the working folder becomes "/", not the one before, so the folder on
    // the command line should be absolute for the acts that follow.
    act(folder, at.filename().c_str());
    ::syscall(SYS_chdir, "/");
    ::syscall(SYS_close, folder);
}

// The table of acts by name. It is built once, on the first call, and the same table is returned
// from then on.
const std::map<std::string, Act> &acts() {
    using N = Needs;
    // These buffers are static so that the lambdas below can use them without capturing anything.
    // The acts share them and overwrite each other's results, which is fine because nothing reads
    // them and the acts run one after another on the main thread.
    static struct stat s;
    static struct stat64 s64;
    static struct statfs sf;
    static struct statfs64 sf64;
    static struct statvfs sv;
    static struct statvfs64 sv64;
    static struct statx sx;
    // Shared output for link texts, resolved paths and extended attributes. It is an array, so
    // sizeof gives its full 4096 bytes. __realpath_chk ends the program if it is told of less room
    // than PATH_MAX, which is 4096 on Linux, so this must not shrink.
    static char buffer[4096];
    // A key is both the argument that picks the act and the last part of its path, so it must not
    // contain "/". Results are ignored, and a call that fails still counts: getxattr asks for an
    // attribute nobody set, yet the guard writes its line before the real call runs. The mkstemp
    // acts work on a copy of the path because the call replaces the X's in place, and the 2 passed
    // to mkstemps is the length of ".s". Acts that create something start from nothing, since an
    // existing path would get in their way.
    static const std::map<std::string, Act> all = {
        // The stat family.
        {"stat", {N::file, [](auto &p, int) { ::stat(p.c_str(), &s); }}},
        {"stat64", {N::file, [](auto &p, int) { ::stat64(p.c_str(), &s64); }}},
        {"lstat", {N::file, [](auto &p, int) { ::lstat(p.c_str(), &s); }}},
        {"lstat64", {N::file, [](auto &p, int) { ::lstat64(p.c_str(), &s64); }}},
        {"fstatat", {N::file, [](auto &p, int) { ::fstatat(AT_FDCWD, p.c_str(), &s, 0); }}},
        {"fstatat64", {N::file, [](auto &p, int) { ::fstatat64(AT_FDCWD, p.c_str(), &s64, 0); }}},
        {"__xstat", {N::file, [](auto &p, int) { named<int (*)(int, const char *, struct stat *)>("__xstat")(1, p.c_str(), &s); }}},
        {"__xstat64", {N::file, [](auto &p, int) { named<int (*)(int, const char *, struct stat64 *)>("__xstat64")(1, p.c_str(), &s64); }}},
        {"__lxstat", {N::file, [](auto &p, int) { named<int (*)(int, const char *, struct stat *)>("__lxstat")(1, p.c_str(), &s); }}},
        {"__lxstat64", {N::file, [](auto &p, int) { named<int (*)(int, const char *, struct stat64 *)>("__lxstat64")(1, p.c_str(), &s64); }}},
        {"__fxstatat", {N::file, [](auto &p, int) { named<int (*)(int, int, const char *, struct stat *, int)>("__fxstatat")(1, AT_FDCWD, p.c_str(), &s, 0); }}},
        {"__fxstatat64", {N::file, [](auto &p, int) { named<int (*)(int, int, const char *, struct stat64 *, int)>("__fxstatat64")(1, AT_FDCWD, p.c_str(), &s64, 0); }}},
        {"statx", {N::file, [](auto &p, int) { ::statx(AT_FDCWD, p.c_str(), 0, STATX_BASIC_STATS, &sx); }}},
        {"statfs", {N::file, [](auto &p, int) { ::statfs(p.c_str(), &sf); }}},
        {"statfs64", {N::file, [](auto &p, int) { ::statfs64(p.c_str(), &sf64); }}},
        {"statvfs", {N::file, [](auto &p, int) { ::statvfs(p.c_str(), &sv); }}},
        {"statvfs64", {N::file, [](auto &p, int) { ::statvfs64(p.c_str(), &sv64); }}},
        {"pathconf", {N::file, [](auto &p, int) { ::pathconf(p.c_str(), _PC_NAME_MAX); }}},
        {"fstat", {N::file, [](auto &, int d) { ::fstat(d, &s); }}},
        {"fstat64", {N::file, [](auto &, int d) { ::fstat64(d, &s64); }}},
        {"__fxstat", {N::file, [](auto &, int d) { named<int (*)(int, int, struct stat *)>("__fxstat")(1, d, &s); }}},
        {"__fxstat64", {N::file, [](auto &, int d) { named<int (*)(int, int, struct stat64 *)>("__fxstat64")(1, d, &s64); }}},
        {"fstatfs", {N::file, [](auto &, int d) { ::fstatfs(d, &sf); }}},
        {"fstatfs64", {N::file, [](auto &, int d) { ::fstatfs64(d, &sf64); }}},
        {"fstatvfs", {N::file, [](auto &, int d) { ::fstatvfs(d, &sv); }}},
        {"fstatvfs64", {N::file, [](auto &, int d) { ::fstatvfs64(d, &sv64); }}},
        {"access", {N::file, [](auto &p, int) { ::access(p.c_str(), R_OK); }}},
        {"euidaccess", {N::file, [](auto &p, int) { ::euidaccess(p.c_str(), R_OK); }}},
        {"eaccess", {N::file, [](auto &p, int) { ::eaccess(p.c_str(), R_OK); }}},
        {"faccessat", {N::file, [](auto &p, int) { ::faccessat(AT_FDCWD, p.c_str(), R_OK, 0); }}},
        // Opening and creating.
        {"open", {N::file, [](auto &p, int) { ::close(::open(p.c_str(), O_RDONLY)); }}},
        {"open64", {N::file, [](auto &p, int) { ::close(::open64(p.c_str(), O_RDONLY)); }}},
        {"openat", {N::file, [](auto &p, int) { ::close(::openat(AT_FDCWD, p.c_str(), O_RDONLY)); }}},
        {"openat64", {N::file, [](auto &p, int) { ::close(::openat64(AT_FDCWD, p.c_str(), O_RDONLY)); }}},
        {"__open_2", {N::file, [](auto &p, int) { ::close(named<int (*)(const char *, int)>("__open_2")(p.c_str(), O_RDONLY)); }}},
        {"__open64_2", {N::file, [](auto &p, int) { ::close(named<int (*)(const char *, int)>("__open64_2")(p.c_str(), O_RDONLY)); }}},
        {"__openat_2", {N::file, [](auto &p, int) { ::close(named<int (*)(int, const char *, int)>("__openat_2")(AT_FDCWD, p.c_str(), O_RDONLY)); }}},
        {"__openat64_2", {N::file, [](auto &p, int) { ::close(named<int (*)(int, const char *, int)>("__openat64_2")(AT_FDCWD, p.c_str(), O_RDONLY)); }}},
        {"creat", {N::nothing, [](auto &p, int) { ::close(::creat(p.c_str(), 0600)); }}},
        {"creat64", {N::nothing, [](auto &p, int) { ::close(::creat64(p.c_str(), 0600)); }}},
        {"fopen", {N::file, [](auto &p, int) { std::fclose(::fopen(p.c_str(), "r")); }}},
        {"fopen64", {N::file, [](auto &p, int) { std::fclose(::fopen64(p.c_str(), "r")); }}},
        {"freopen", {N::file, [](auto &p, int) { std::fclose(::freopen(p.c_str(), "r", ::fopen("/dev/null", "r"))); }}},
        {"freopen64", {N::file, [](auto &p, int) { std::fclose(::freopen64(p.c_str(), "r", ::fopen("/dev/null", "r"))); }}},
        {"mkstemp", {N::nothing, [](auto &p, int) { auto t = p + "XXXXXX"; ::close(::mkstemp(t.data())); }}},
        {"mkstemp64", {N::nothing, [](auto &p, int) { auto t = p + "XXXXXX"; ::close(::mkstemp64(t.data())); }}},
        {"mkostemp", {N::nothing, [](auto &p, int) { auto t = p + "XXXXXX"; ::close(::mkostemp(t.data(), O_CLOEXEC)); }}},
        {"mkostemp64", {N::nothing, [](auto &p, int) { auto t = p + "XXXXXX"; ::close(::mkostemp64(t.data(), O_CLOEXEC)); }}},
        {"mkstemps", {N::nothing, [](auto &p, int) { auto t = p + "XXXXXX.s"; ::close(::mkstemps(t.data(), 2)); }}},
        {"mkstemps64", {N::nothing, [](auto &p, int) { auto t = p + "XXXXXX.s"; ::close(::mkstemps64(t.data(), 2)); }}},
        {"mkostemps", {N::nothing, [](auto &p, int) { auto t = p + "XXXXXX.s"; ::close(::mkostemps(t.data(), 2, 0)); }}},
        {"mkostemps64", {N::nothing, [](auto &p, int) { auto t = p + "XXXXXX.s"; ::close(::mkostemps64(t.data(), 2, 0)); }}},
        {"mkdtemp", {N::nothing, [](auto &p, int) { auto t = p + "XXXXXX"; ::mkdtemp(t.data()); }}},
        // Names and links.
        {"realpath", {N::file, [](auto &p, int) { std::free(::realpath(p.c_str(), nullptr)); }}},
        {"__realpath_chk", {N::file, [](auto &p, int) { named<char *(*)(const char *, char *, size_t)>("__realpath_chk")(p.c_str(), buffer, sizeof buffer); }}},
        {"canonicalize_file_name", {N::file, [](auto &p, int) { std::free(::canonicalize_file_name(p.c_str())); }}},
        {"readlink", {N::link, [](auto &p, int) { ::readlink(p.c_str(), buffer, sizeof buffer); }}},
        {"__readlink_chk", {N::link, [](auto &p, int) { named<ssize_t (*)(const char *, char *, size_t, size_t)>("__readlink_chk")(p.c_str(), buffer, sizeof buffer, sizeof buffer); }}},
        {"readlinkat", {N::link, [](auto &p, int) { ::readlinkat(AT_FDCWD, p.c_str(), buffer, sizeof buffer); }}},
        {"__readlinkat_chk", {N::link, [](auto &p, int) { named<ssize_t (*)(int, const char *, char *, size_t, size_t)>("__readlinkat_chk")(AT_FDCWD, p.c_str(), buffer, sizeof buffer, sizeof buffer); }}},
        // Folders and the walks the C library makes itself.
        {"opendir", {N::folder, [](auto &p, int) { closeAll(::opendir(p.c_str())); }}},
        {"readdir", {N::folder, [](auto &, int d) { auto *f = ::fdopendir(::dup(d)); ::readdir(f); closeAll(f); }}},
        {"readdir64", {N::folder, [](auto &, int d) { auto *f = ::fdopendir(::dup(d)); ::readdir64(f); closeAll(f); }}},
        {"readdir_r", {N::folder, [](auto &, int d) { auto *f = ::fdopendir(::dup(d)); struct dirent e, *r; named<int (*)(DIR *, struct dirent *, struct dirent **)>("readdir_r")(f, &e, &r); closeAll(f); }}},
        {"readdir64_r", {N::folder, [](auto &, int d) { auto *f = ::fdopendir(::dup(d)); struct dirent64 e, *r; named<int (*)(DIR *, struct dirent64 *, struct dirent64 **)>("readdir64_r")(f, &e, &r); closeAll(f); }}},
        {"scandir", {N::folder, [](auto &p, int) { struct dirent **l = nullptr; for (int n = ::scandir(p.c_str(), &l, nullptr, nullptr); n > 0;) std::free(l[--n]); std::free(l); }}},
        {"scandir64", {N::folder, [](auto &p, int) { struct dirent64 **l = nullptr; for (int n = ::scandir64(p.c_str(), &l, nullptr, nullptr); n > 0;) std::free(l[--n]); std::free(l); }}},
        {"scandirat", {N::folder, [](auto &p, int) { struct dirent **l = nullptr; for (int n = ::scandirat(AT_FDCWD, p.c_str(), &l, nullptr, nullptr); n > 0;) std::free(l[--n]); std::free(l); }}},
        {"scandirat64", {N::folder, [](auto &p, int) { struct dirent64 **l = nullptr; for (int n = ::scandirat64(AT_FDCWD, p.c_str(), &l, nullptr, nullptr); n > 0;) std::free(l[--n]); std::free(l); }}},
        {"ftw", {N::folder, [](auto &p, int) { ::ftw(p.c_str(), visit, 4); }}},
        {"ftw64", {N::folder, [](auto &p, int) { ::ftw64(p.c_str(), visit64, 4); }}},
        {"nftw", {N::folder, [](auto &p, int) { ::nftw(p.c_str(), visitTree, 4, FTW_PHYS); }}},
        {"nftw64", {N::folder, [](auto &p, int) { ::nftw64(p.c_str(), visitTree64, 4, FTW_PHYS); }}},
        {"glob", {N::folder, [](auto &p, int) { glob_t g; ::glob(p.c_str(), 0, nullptr, &g); ::globfree(&g); }}},
        {"glob64", {N::folder, [](auto &p, int) { glob64_t g; ::glob64(p.c_str(), 0, nullptr, &g); ::globfree64(&g); }}},
        {"fts_open", {N::folder, [](auto &p, int) { char *paths[] = {const_cast<char *>(p.c_str()), nullptr}; ::fts_close(::fts_open(paths, FTS_PHYSICAL, nullptr)); }}},
        // Changes.
        {"mkdir", {N::nothing, [](auto &p, int) { ::mkdir(p.c_str(), 0700); }}},
        {"mkdirat", {N::nothing, [](auto &p, int) { ::mkdirat(AT_FDCWD, p.c_str(), 0700); }}},
        {"rename", {N::file, [](auto &p, int) { ::rename(p.c_str(), (p + ".moved").c_str()); }}},
        {"renameat", {N::file, [](auto &p, int) { ::renameat(AT_FDCWD, p.c_str(), AT_FDCWD, (p + ".moved").c_str()); }}},
        {"renameat2", {N::file, [](auto &p, int) { ::renameat2(AT_FDCWD, p.c_str(), AT_FDCWD, (p + ".moved").c_str(), 0); }}},
        {"unlink", {N::file, [](auto &p, int) { ::unlink(p.c_str()); }}},
        {"unlinkat", {N::file, [](auto &p, int) { ::unlinkat(AT_FDCWD, p.c_str(), 0); }}},
        {"rmdir", {N::folder, [](auto &p, int) { ::rmdir(p.c_str()); }}},
        {"remove", {N::file, [](auto &p, int) { std::remove(p.c_str()); }}},
        {"link", {N::nothing, [](auto &p, int) { ::link("/dev/null", p.c_str()); }}},
        {"linkat", {N::nothing, [](auto &p, int) { ::linkat(AT_FDCWD, "/dev/null", AT_FDCWD, p.c_str(), 0); }}},
        {"symlink", {N::nothing, [](auto &p, int) { ::symlink("target", p.c_str()); }}},
        {"symlinkat", {N::nothing, [](auto &p, int) { ::symlinkat("target", AT_FDCWD, p.c_str()); }}},
        {"truncate", {N::file, [](auto &p, int) { ::truncate(p.c_str(), 0); }}},
        {"truncate64", {N::file, [](auto &p, int) { ::truncate64(p.c_str(), 0); }}},
        {"chmod", {N::file, [](auto &p, int) { ::chmod(p.c_str(), 0600); }}},
        {"lchmod", {N::file, [](auto &p, int) { ::lchmod(p.c_str(), 0600); }}},
        {"fchmodat", {N::file, [](auto &p, int) { ::fchmodat(AT_FDCWD, p.c_str(), 0600, 0); }}},
        {"chown", {N::file, [](auto &p, int) { ::chown(p.c_str(), ::getuid(), ::getgid()); }}},
        {"lchown", {N::file, [](auto &p, int) { ::lchown(p.c_str(), ::getuid(), ::getgid()); }}},
        {"fchownat", {N::file, [](auto &p, int) { ::fchownat(AT_FDCWD, p.c_str(), ::getuid(), ::getgid(), 0); }}},
        {"utimensat", {N::file, [](auto &p, int) { ::utimensat(AT_FDCWD, p.c_str(), nullptr, 0); }}},
        {"utime", {N::file, [](auto &p, int) { ::utime(p.c_str(), nullptr); }}},
        {"utimes", {N::file, [](auto &p, int) { ::utimes(p.c_str(), nullptr); }}},
        {"lutimes", {N::file, [](auto &p, int) { ::lutimes(p.c_str(), nullptr); }}},
        {"futimesat", {N::file, [](auto &p, int) { ::futimesat(AT_FDCWD, p.c_str(), nullptr); }}},
        {"mkfifo", {N::nothing, [](auto &p, int) { ::mkfifo(p.c_str(), 0600); }}},
        {"mkfifoat", {N::nothing, [](auto &p, int) { ::mkfifoat(AT_FDCWD, p.c_str(), 0600); }}},
        {"mknod", {N::nothing, [](auto &p, int) { ::mknod(p.c_str(), S_IFREG | 0600, 0); }}},
        {"mknodat", {N::nothing, [](auto &p, int) { ::mknodat(AT_FDCWD, p.c_str(), S_IFREG | 0600, 0); }}},
        {"fchmod", {N::file, [](auto &, int d) { ::fchmod(d, 0600); }}},
        {"fchown", {N::file, [](auto &, int d) { ::fchown(d, ::getuid(), ::getgid()); }}},
        {"ftruncate", {N::file, [](auto &, int d) { ::ftruncate(d, 0); }}},
        {"ftruncate64", {N::file, [](auto &, int d) { ::ftruncate64(d, 0); }}},
        {"futimens", {N::file, [](auto &, int d) { ::futimens(d, nullptr); }}},
        {"fsync", {N::file, [](auto &, int d) { ::fsync(d); }}},
        {"fdatasync", {N::file, [](auto &, int d) { ::fdatasync(d); }}},
        // Extended attributes, watches and the working folder.
        {"getxattr", {N::file, [](auto &p, int) { ::getxattr(p.c_str(), "user.x", buffer, sizeof buffer); }}},
        {"lgetxattr", {N::file, [](auto &p, int) { ::lgetxattr(p.c_str(), "user.x", buffer, sizeof buffer); }}},
        {"fgetxattr", {N::file, [](auto &, int d) { ::fgetxattr(d, "user.x", buffer, sizeof buffer); }}},
        {"setxattr", {N::file, [](auto &p, int) { ::setxattr(p.c_str(), "user.x", "1", 1, 0); }}},
        {"lsetxattr", {N::file, [](auto &p, int) { ::lsetxattr(p.c_str(), "user.x", "1", 1, 0); }}},
        {"fsetxattr", {N::file, [](auto &, int d) { ::fsetxattr(d, "user.x", "1", 1, 0); }}},
        {"listxattr", {N::file, [](auto &p, int) { ::listxattr(p.c_str(), buffer, sizeof buffer); }}},
        {"llistxattr", {N::file, [](auto &p, int) { ::llistxattr(p.c_str(), buffer, sizeof buffer); }}},
        {"flistxattr", {N::file, [](auto &, int d) { ::flistxattr(d, buffer, sizeof buffer); }}},
        {"removexattr", {N::file, [](auto &p, int) { ::removexattr(p.c_str(), "user.x"); }}},
        {"lremovexattr", {N::file, [](auto &p, int) { ::lremovexattr(p.c_str(), "user.x"); }}},
        {"fremovexattr", {N::file, [](auto &, int d) { ::fremovexattr(d, "user.x"); }}},
        {"inotify_add_watch", {N::folder, [](auto &p, int) { const int w = ::inotify_init1(IN_CLOEXEC); ::inotify_add_watch(w, p.c_str(), IN_MODIFY); ::close(w); }}},
        {"chdir", {N::folder, [](auto &p, int) { ::chdir(p.c_str()); }}},
        {"fchdir", {N::folder, [](auto &, int d) { ::fchdir(d); }}},
        // The ways Qt and the standard library reach them.
        {"QFileInfo::isDir", {N::folder, [](auto &p, int) { QFileInfo(QString::fromStdString(p)).isDir(); }}},
        {"QFileInfo::size", {N::file, [](auto &p, int) { QFileInfo(QString::fromStdString(p)).size(); }}},
        {"QFile::open", {N::file, [](auto &p, int) { QFile f(QString::fromStdString(p)); f.open(QIODevice::ReadOnly); }}},
        {"QFile::write", {N::nothing, [](auto &p, int) { QFile f(QString::fromStdString(p)); f.open(QIODevice::WriteOnly); f.write("x"); }}},
        {"QFileInfo::isWritable", {N::file, [](auto &p, int) { QFileInfo(QString::fromStdString(p)).isWritable(); }}},
        {"QFileInfo::canonicalFilePath", {N::file, [](auto &p, int) { QFileInfo(QString::fromStdString(p)).canonicalFilePath(); }}},
        {"QDir::entryList", {N::folder, [](auto &p, int) { QDir(QString::fromStdString(p)).entryList(); }}},
        {"QFileSystemWatcher::addPath", {N::folder, [](auto &p, int) { QFileSystemWatcher().addPath(QString::fromStdString(p)); }}},
        {"QDir::setCurrent", {N::folder, [](auto &p, int) { QDir::setCurrent(QString::fromStdString(p)); }}},
        {"QStorageInfo", {N::folder, [](auto &p, int) { QStorageInfo(QString::fromStdString(p)).bytesFree(); }}},
        {"std::filesystem::exists", {N::file, [](auto &p, int) { std::error_code e; static_cast<void>(fs::exists(p, e)); }}},
        {"std::filesystem::directory_iterator", {N::folder, [](auto &p, int) { std::error_code e; fs::directory_iterator(p, e); }}},
        {"std::ifstream", {N::file, [](auto &p, int) { std::ifstream in(p); }}},
        // A name below the working folder, below a folder's descriptor (as a walk opens its
        // entries) and below a held folder's name in /proc, the folder reached without the guard's
        // stands.
        {"a name below the working folder", {N::file, [](auto &p, int) { inParent(p, [](int, const char *name) { ::stat(name, &s); }); }}},
        {"a name below a folder's descriptor", {N::file, [](auto &p, int) { inParent(p, [](int folder, const char *name) { ::fstatat(folder, name, &s, 0); }); }}},
        {"a name below a held folder", {N::file, [](auto &p, int) { inParent(p, [](int folder, const char *name) { ::stat(("/proc/self/fd/" + std::to_string(folder) + "/" + name).c_str(), &s); }); }}},
    };
    // Being static, the table outlives every caller, and a map does not move its entries, so
    // main() can keep pointers to them.
    return all;
}

} // namespace

// Runs one of two modes, chosen by the first argument. Exit status 0 says only that the calls were
// made, not that they succeeded or were seen; 2 means a missing folder or an unknown act.
int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    // Read after the application object is made, because QCoreApplication takes argc by reference
    // and may remove options meant for Qt.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments.front() == "--stat") {
        // When "--aside" is absent, this is the end of the list, so each path is looked at on the
        // main thread. With "--stat a b --aside c", the main thread takes a and b and the other
        // thread takes c.
        const auto aside = std::find(arguments.begin(), arguments.end(), "--aside");
        // Takes its range as iterators, so the same code serves both threads and the calls differ
        // only in the thread they come from.
        const auto statAll = [](auto from, auto to) {
            // Local, so the threads share no buffer. The result is dropped, since a path that does
            // not exist still makes the call.
            struct stat status;
            for (auto at = from; at != to; ++at)
                ::stat(at->c_str(), &status);
        };
        statAll(arguments.begin() + 1, aside);
        // The thread is joined in the same statement, so what it holds by reference stays alive
        // while it runs.
        if (aside != arguments.end())
            std::thread([&] { statAll(aside + 1, arguments.end()); }).join();
        return 0;
    }
    // The first argument must be the folder. A folder with no acts after it is accepted and does
    // nothing.
    if (arguments.empty())
        return 2;
    // Entry i belongs to arguments[i + 1], because arguments[0] is the folder. The helper thread
    // fills the list and the main thread reads it only after the join, so no lock is needed.
    std::vector<std::pair<const Act *, int>> prepared;
    // Checks the names before anything is made, so a misspelt act ends the program with nothing
    // left on disk and none of the acts run.
    for (auto at = arguments.begin() + 1; at != arguments.end(); ++at) {
        // The first lookup builds the table here, on the main thread, before the helper thread
        // uses it.
        const auto found = acts().find(*at);
        if (found == acts().end()) {
            std::cerr << "no act " << *at << std::endl;
            return 2;
        }
    }
    // Made on a thread the guard leaves alone.
    std::thread([&] {
        for (auto at = arguments.begin() + 1; at != arguments.end(); ++at) {
            // The names were checked above, so at() finds each one and cannot throw.
            const auto &act = acts().at(*at);
            // The path is put together here just as in the loop that runs the acts; the two must
            // stay alike, or an act would look for its file in the wrong place. The pointer refers
            // to the entry in the static table, not to a copy.
            prepared.emplace_back(&act, prepare(arguments.front() + "/" + *at, act.needs));
        }
    }).join();
    // Runs on the main thread in the order of the arguments, with everything already in place. For
    // "/t stat open", entry 0 runs stat on "/t/stat" and entry 1 runs open on "/t/open". An act
    // that changes the working folder affects the ones after it, another reason for an absolute
    // folder.
    for (std::size_t at = 0; at < prepared.size(); ++at)
        prepared[at].first->run(arguments.front() + "/" + arguments[at + 1], prepared[at].second);
    return 0;
}
