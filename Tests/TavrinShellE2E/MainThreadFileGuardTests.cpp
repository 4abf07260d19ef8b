#include "ProgramSession.h"

#include "Support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace MainThreadFileGuardTests {

namespace {

namespace fs = std::filesystem;

// The file guard of every end-to-end session, seen on a guarded Qt program that makes file-system
// calls on its main thread (`main-thread-file-calls`). It stands for the program here, so the proof
// holds whatever the program's own code does; every start of the program runs under the same guard,
// and a session fails when it did not load there.
class MainThreadFileGuard : public ProgramSession {
protected:
    void runGuarded(const std::vector<std::string> &arguments) {
        session().guards().guardMainThreadFilesOf(MAIN_THREAD_FILE_CALLS);
        auto &calls = start(MAIN_THREAD_FILE_CALLS, arguments);
        const auto status = calls.wait(TestSupport::programTimeout);
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << calls.standardError();
    }

    bool seen(const std::string &call) {
        const auto calls = session().guards().mainThreadCalls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

// The tests below run only when `MainThreadFileGuardOnAProcess` starts this executable.
TEST_F(MainThreadFileGuard, DISABLED_AGuardedProcessLooksAtAFileInTheHome) {
    runGuarded({"--stat", (home() / "Documents" / "notes.json").string()});
}

TEST_F(MainThreadFileGuard, DISABLED_AGuardedProcessLooksAtAFileInTheHomeAsTheTestMeansTo) {
    session().guards().leaveMainThreadFilesUnchecked();
    runGuarded({"--stat", (home() / "Documents" / "notes.json").string()});
}

TEST_F(MainThreadFileGuard, DISABLED_AGuardedProcessLooksAtItsOwnDataAndTemporaryFolders) {
    runGuarded({"--stat", (dataFolder() / "keyboard.json").string(), (temporary() / "scratch").string()});
}

TEST(MainThreadFileGuardOnAProcess, FailsATestDuringWhichAGuardedProcessLookedAtAPersonsFileOnItsMainThread) {
    TestSupport::expectTheGuardToFail(
        "MainThreadFileGuard.DISABLED_AGuardedProcessLooksAtAFileInTheHome",
        "MainThreadFileGuard.DISABLED_AGuardedProcessLooksAtAFileInTheHomeAsTheTestMeansTo",
        "file-system call(s) outside its bundle, its own folders and the system's read-only folders");
    EXPECT_EQ(TestSupport::runOwnDisabledTest(
                  "MainThreadFileGuard.DISABLED_AGuardedProcessLooksAtItsOwnDataAndTemporaryFolders")
                  .status,
              0);
}

// Every entry point the guard stands before, each made on the main thread of a Qt program on a path
// of its own in a person's folder, is written down with that path; so are the ways Qt and the
// standard library reach them (a `QFileInfo` asks `statx`, a `QFile` opens with `open64` …), and a
// name given below the working folder, a folder's descriptor or a held folder's name in /proc
// ("/proc/self/fd/<n>/…") is written down as the path it names.
TEST_F(MainThreadFileGuard, SeesEveryCallAQtProgramMakesOnItsMainThread) {
    session().guards().leaveMainThreadFilesUnchecked();
    const std::vector<std::string> calls = {"stat",           "stat64",
                                            "lstat",          "lstat64",
                                            "fstatat",        "fstatat64",
                                            "__xstat",        "__xstat64",
                                            "__lxstat",       "__lxstat64",
                                            "__fxstatat",     "__fxstatat64",
                                            "statx",          "statfs",
                                            "statfs64",       "statvfs",
                                            "statvfs64",      "pathconf",
                                            "fstat",          "fstat64",
                                            "__fxstat",       "__fxstat64",
                                            "fstatfs",        "fstatfs64",
                                            "fstatvfs",       "fstatvfs64",
                                            "access",         "euidaccess",
                                            "eaccess",        "faccessat",
                                            "open",           "open64",
                                            "openat",         "openat64",
                                            "__open_2",       "__open64_2",
                                            "__openat_2",     "__openat64_2",
                                            "creat",          "creat64",
                                            "fopen",          "fopen64",
                                            "freopen",        "freopen64",
                                            "mkstemp",        "mkstemp64",
                                            "mkostemp",       "mkostemp64",
                                            "mkstemps",       "mkstemps64",
                                            "mkostemps",      "mkostemps64",
                                            "mkdtemp",        "realpath",
                                            "__realpath_chk", "canonicalize_file_name",
                                            "readlink",       "__readlink_chk",
                                            "readlinkat",     "__readlinkat_chk",
                                            "opendir",        "readdir",
                                            "readdir64",      "readdir_r",
                                            "readdir64_r",    "scandir",
                                            "scandir64",      "scandirat",
                                            "scandirat64",    "ftw",
                                            "ftw64",          "nftw",
                                            "nftw64",         "glob",
                                            "glob64",         "fts_open",
                                            "mkdir",          "mkdirat",
                                            "rename",         "renameat",
                                            "renameat2",      "unlink",
                                            "unlinkat",       "rmdir",
                                            "remove",         "link",
                                            "linkat",         "symlink",
                                            "symlinkat",      "truncate",
                                            "truncate64",     "chmod",
                                            "lchmod",         "fchmodat",
                                            "chown",          "lchown",
                                            "fchownat",       "utimensat",
                                            "utime",          "utimes",
                                            "lutimes",        "futimesat",
                                            "mkfifo",         "mkfifoat",
                                            "mknod",          "mknodat",
                                            "fchmod",         "fchown",
                                            "ftruncate",      "ftruncate64",
                                            "futimens",       "fsync",
                                            "fdatasync",      "getxattr",
                                            "lgetxattr",      "fgetxattr",
                                            "setxattr",       "lsetxattr",
                                            "fsetxattr",      "listxattr",
                                            "llistxattr",     "flistxattr",
                                            "removexattr",    "lremovexattr",
                                            "fremovexattr",   "inotify_add_watch",
                                            "chdir",          "fchdir"};
    // The way → the call it reaches.
    const std::vector<std::pair<std::string, std::string>> ways = {
        {"QFileInfo::isDir", "statx"},
        {"QFileInfo::size", "statx"},
        {"QFile::open", "open64"},
        {"QFile::write", "open64"},
        {"QFileInfo::isWritable", "access"},
        {"QFileInfo::canonicalFilePath", "realpath"},
        {"QDir::entryList", "opendir"},
        {"QFileSystemWatcher::addPath", "inotify_add_watch"},
        {"QDir::setCurrent", "chdir"},
        {"QStorageInfo", "realpath"},
        {"std::filesystem::exists", "stat"},
        {"std::filesystem::directory_iterator", "openat"},
        {"std::ifstream", "fopen64"},
        {"a name below the working folder", "stat"},
        {"a name below a folder's descriptor", "fstatat"},
        {"a name below a held folder", "stat"}};
    const auto folder = home() / "Documents" / "calls";
    fs::create_directories(folder);
    std::vector<std::string> arguments = {folder.string()};
    arguments.insert(arguments.end(), calls.begin(), calls.end());
    for (const auto &[way, call] : ways)
        arguments.push_back(way);
    runGuarded(arguments);
    const auto written = session().guards().mainThreadCalls();
    // A temporary file's or folder's call names its template.
    const auto sawOn = [&](const std::string &call, const std::string &act) {
        const auto line = call + " " + (folder / act).string();
        return std::any_of(written.begin(), written.end(), [&](const auto &at) {
            return at == line || at == line + "XXXXXX" || at == line + "XXXXXX.s";
        });
    };
    for (const auto &call : calls)
        EXPECT_TRUE(sawOn(call, call)) << call;
    for (const auto &[way, call] : ways)
        EXPECT_TRUE(sawOn(call, way)) << way << " reaches " << call;
}

// What the main thread may touch: the program's bundle, its own folders and the system's read-only
// folders, and the folders on the way to them looked at themselves. Everything else is written down,
// whatever the spelling of its path; another thread's calls are not.
TEST_F(MainThreadFileGuard, AllowsTheBundleTheProgramsOwnFoldersAndTheSystemsReadOnlyOnesOnly) {
    session().guards().leaveMainThreadFilesUnchecked();
    const std::vector<std::pair<fs::path, bool>> cases = {
        {root() / "Applications" / "Tavrin.app" / "Contents" / "Info.plist", true},
        {dataFolder() / "keyboard.json", true},
        {home() / "Library" / "Preferences" / "com.orvane.tavrin.plist", true},
        {home() / ".cache" / "fontconfig", true},
        {temporary() / "scratch", true},
        {root() / "System" / "Library" / "Fonts" / "PingFang.ttc", true},
        {"/usr/share/fonts", true},
        {"/etc/fonts/fonts.conf", true},
        {home(), true},
        {home() / "Documents" / "notes.json", false},
        {home() / "Documents" / ".hidden", false},
        {dataFolder().string() + " Backup/keyboard.json", false},
        {dataFolder().parent_path() / "Tav", false},
        {home() / "Library" / "Application Support" / "Other" / "data.json", false},
        {dataFolder() / ".." / ".." / ".." / "Documents" / "notes.json", false},
        {root() / "Users" / "Shared" / "notes.json", false},
        {root() / "Applications" / "Other.app" / "Contents" / "Info.plist", false},
        {root() / "Volumes" / "share" / "notes.json", false},
        {"/tmp/notes.json", false},
        {"/home/notes.json", false}};
    const auto aside = home() / "Documents" / "aside.json";
    std::vector<std::string> arguments = {"--stat"};
    for (const auto &[path, allowed] : cases)
        arguments.push_back(path.string());
    arguments.insert(arguments.end(), {"--aside", aside.string()});
    runGuarded(arguments);
    for (const auto &[path, allowed] : cases)
        EXPECT_EQ(seen("stat " + path.string()), !allowed) << path;
    EXPECT_FALSE(seen("stat " + aside.string()));
}

} // namespace

} // namespace MainThreadFileGuardTests
