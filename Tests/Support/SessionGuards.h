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
//   its main thread, where the keyboard tap answers, on a path inside a person's folders (the
//   session's home and its Volumes folder, where a test mounts a share) outside the program's own
//   folders (`ownFolders`). Each start of such a program runs with the guard
//   (Tests/MainThreadFileGuard) and the session fails a start in which the guard did not load.
class SessionGuards {
public:
    SessionGuards(std::filesystem::path root, std::filesystem::path home);

    void watchTapsOf(std::string bundleIdentifier) { programs_.push_back(std::move(bundleIdentifier)); }
    void expectProgramTapTimeout() { tapTimeoutExpected_ = true; }

    // Another executable guarded as the program is.
    void guardMainThreadFilesOf(const std::filesystem::path &executable);
    // The program's main-thread file work is not checked in this session (a suite whose program
    // still does such work, until it moves to a worker).
    void leaveMainThreadFilesUnchecked() { filesUnchecked_ = true; }
    // The folders inside the home that are the program's own: its data folder and the ones its
    // former names used (read once, at its first start), its folder in iCloud Drive (where its
    // configuration moves when a person turns iCloud on), the preferences and the caches, and the
    // hidden entries at the top of the home ("<home>/.*"), where the toolkit and its libraries keep
    // their settings and caches (the panels show none of them). The folders on the way to one are
    // passed too, looked at themselves.
    std::vector<std::filesystem::path> ownFolders() const;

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
