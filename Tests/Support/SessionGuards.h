#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace TestSupport {

// What every session checks before its root is removed, whichever fixture made it and whatever its
// teardown did: a fault of these kinds is a fault whatever the test itself checked, so no fixture
// can leave the check out.
//
// - The tap guard: while the session ran, the desktop switched off no tap of the program (the
//   program's own identifier, and any other `watchTapsOf` names) because its callback did not answer
//   in time. Such a stall leaves every application's keys unmapped. A test that holds the program on
//   purpose calls `expectProgramTapTimeout()`.
// - The main-thread file guard: the program started in the session (`Tavrin.app` of its
//   Applications folder, and any other `guardMainThreadFilesOf` names) made no file-system call on
//   its main thread, where the keyboard tap answers, on a path outside the folders it may touch
//   there (`allowedFolders`): a person's home, a share in the Volumes folder, /Users/Shared or
//   another application's bundle all fail the test. Each start of such a program runs with the
//   guard (Tests/MainThreadFileGuard) and the session fails a start in which the guard did not load.
class SessionGuards {
public:
    // `environment`: the session's own for its processes (its home, temporary and runtime folders).
    SessionGuards(std::filesystem::path root, const std::map<std::string, std::string> &environment);

    void watchTapsOf(std::string bundleIdentifier) { programs_.push_back(std::move(bundleIdentifier)); }
    void expectProgramTapTimeout() { tapTimeoutExpected_ = true; }

    // Another executable guarded as the program is.
    void guardMainThreadFilesOf(const std::filesystem::path &executable);
    // The program's main-thread file work is not checked in this session (a suite whose program
    // still does such work, until it moves to a worker).
    void leaveMainThreadFilesUnchecked() { filesUnchecked_ = true; }
    // Where the program's main thread may touch the disk, the guard's allowlist:
    // - the program's bundle (`Tavrin.app` in the session's Applications folder);
    // - its own folders in the home: its data folder and the ones its former names used (read once,
    //   at its first start), its folder in iCloud Drive (where its configuration moves when a person
    //   turns iCloud on), the preferences and the caches, and the hidden entries at the top of the
    //   home ("<home>/.*"), where the toolkit and its libraries keep their settings and caches (the
    //   panels show none of them);
    // - the session's temporary folders (its own, and the system's private/tmp that holds it, where
    //   the tests name the self-verification modes' output folders) and the runtime folder of its
    //   programs;
    // - the system's read-only folders: the session's System, Library, usr and private/etc, and the
    //   host's /usr, /etc, /lib*, /bin, /sbin, /proc, /sys, /dev and the system's font cache;
    // - the folders where the session's system services take their work, on its own disk: the
    //   window system's (private/var/run, where a window's frame is handed over) and the file
    //   coordination's locks (private/var/db/coordination).
    // The folders on the way to one are passed too, looked at themselves.
    std::vector<std::filesystem::path> allowedFolders() const;
    // The calls the guard wrote down so far, "<call> <path>" each, for a test of the guard itself.
    std::vector<std::string> mainThreadCalls() const;

    // The environment a process started with `executable` gets on top of the session's: the file
    // guard for a guarded program, preloaded before whatever `preload` (its LD_PRELOAD) holds.
    std::map<std::string, std::string> environmentFor(const std::filesystem::path &executable,
                                                      const std::string &preload);

    // Adds a failure to the running test for each fault found.
    void check() const;

private:
    void checkTaps() const;
    void checkMainThreadFiles() const;
    std::filesystem::path fileLog() const;

    std::filesystem::path root_;
    std::filesystem::path home_;
    std::filesystem::path temporary_;
    std::filesystem::path runtime_;
    std::vector<std::string> programs_;
    bool tapTimeoutExpected_ = false;
    std::vector<std::filesystem::path> guarded_;
    bool filesUnchecked_ = false;
    int guardedStarts_ = 0;
};

// A guard's proof, run from a test of the executable that holds both disabled tests: the test
// `undeclared`, in which the fault happens, fails with the guard's `message`; the same test declaring
// it (`expectProgramTapTimeout`, `leaveMainThreadFilesUnchecked`), `declared`, passes.
void expectTheGuardToFail(const std::string &undeclared, const std::string &declared,
                          const std::string &message = "switched the program's tap off");

} // namespace TestSupport
