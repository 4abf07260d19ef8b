/*
 * Finds out whether a program under test let its keyboard tap time out or touched files on its
 * main thread outside an allowlist, and adds a failure to the running test if so. `environmentFor`
 * prepares the file check by preloading a guard into guarded programs and telling it where to log
 * and which folders to allow. `check` later reads that log and the tap timeouts recorded for the
 * session's root. An executable has to be registered before it is started, because its guard is
 * decided when its environment is made.
 */
#include "Support/SessionGuards.h"

#include "Support/TapTimeouts.h"
#include "Support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace TestSupport {

namespace {

std::string joined(const std::vector<std::filesystem::path> &folders) {
    std::string out;
    for (const auto &folder : folders)
        out += (out.empty() ? "" : ":") + folder.string();
    return out;
}

// How many of the calls found a failure shows in full.
constexpr int shown = 5;

} // namespace

// Paths are made canonical so that a symbolic link and its target compare equal; the weak form
// also accepts folders that do not exist yet. `at` throws if the environment lacks HOME, TMPDIR or
// XDG_RUNTIME_DIR. `guarded_` is built from `root_`, which therefore has to stay declared before
// it.
SessionGuards::SessionGuards(std::filesystem::path root,
                             const std::map<std::string, std::string> &environment)
    : root_(std::filesystem::weakly_canonical(root)),
      home_(std::filesystem::weakly_canonical(environment.at("HOME"))),
      temporary_(std::filesystem::weakly_canonical(environment.at("TMPDIR"))),
      runtime_(std::filesystem::weakly_canonical(environment.at("XDG_RUNTIME_DIR"))),
      programs_{programBundleIdentifier()}, guarded_{root_ / "Applications" / "Tavrin.app" / "Contents" /
                                                     "MacOS" / "Tavrin"} {}

void SessionGuards::guardMainThreadFilesOf(const std::filesystem::path &executable) {
    // The same canonical form as in `environmentFor`, which finds a guarded program by comparing
    // whole paths.
    guarded_.push_back(std::filesystem::weakly_canonical(executable));
}

std::vector<std::filesystem::path> SessionGuards::allowedFolders() const {
    const auto library = home_ / "Library";
    const auto support = library / "Application Support";
    std::vector<std::filesystem::path> folders = {root_ / "Applications" / "Tavrin.app",
                                                  support / "Tavrin",
                                                  support / "Selkap",
                                                  support / "Dorvum",
                                                  support / "Lunket",
                                                  library / "Mobile Documents" / "com~apple~CloudDocs" /
                                                      "Tavrin",
                                                  library / "Preferences",
                                                  library / "Caches",
                                                  home_ / ".*",
                                                  temporary_,
                                                  root_ / "private" / "tmp",
                                                  runtime_,
                                                  root_ / "System",
                                                  root_ / "Library",
                                                  root_ / "usr",
                                                  root_ / "private" / "etc",
                                                  root_ / "private" / "var" / "run",
                                                  root_ / "private" / "var" / "db" / "coordination"};
    for (const char *system : {"/usr", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/bin", "/sbin",
                               "/proc", "/sys", "/dev", "/var/cache/fontconfig"})
        folders.emplace_back(system);
    return folders;
}

std::vector<std::string> SessionGuards::mainThreadCalls() const {
    // A log that does not exist yet simply yields no lines, and so an empty list.
    std::ifstream log(fileLog());
    std::vector<std::string> calls;
    // The prefix is cut off, so "main thread open /x" becomes "open /x". Other lines, such as the
    // callers listed under a call, are left out.
    for (std::string line; std::getline(log, line);)
        if (line.starts_with("main thread "))
            calls.push_back(line.substr(std::string_view("main thread ").size()));
    return calls;
}

std::filesystem::path SessionGuards::fileLog() const {
    return root_ / "private" / "var" / "log" / "main-thread-files.log";
}

std::map<std::string, std::string> SessionGuards::environmentFor(const std::filesystem::path &executable,
                                                                 const std::string &preload) {
    const auto program = std::filesystem::weakly_canonical(executable);
    // An unguarded program gets an empty map, without even `preload`, so nothing is laid over the
    // environment it already has.
    if (std::find(guarded_.begin(), guarded_.end(), program) == guarded_.end())
        return {};
    // Tells `checkMainThreadFiles` that a log is to be expected.
    ++guardedStarts_;
    // `LD_PRELOAD` takes a list separated by spaces and loads it in order, so the guard comes
    // first and whatever `preload` names follows it.
    return {{"LD_PRELOAD", std::string(MAIN_THREAD_FILE_GUARD) + (preload.empty() ? "" : " " + preload)},
            {"MAIN_THREAD_FILE_GUARD_PROGRAM", program.string()},
            {"MAIN_THREAD_FILE_GUARD_LOG", fileLog().string()},
            {"MAIN_THREAD_FILE_GUARD_ALLOW", joined(allowedFolders())}};
}

void SessionGuards::check() const {
    checkTaps();
    checkMainThreadFiles();
}

void SessionGuards::checkTaps() const {
    // The expectation covers the whole session: it also silences programs added by `watchTapsOf`.
    if (tapTimeoutExpected_)
        return;
    for (const auto &program : programs_)
        for (const auto &line : tapTimeouts(root_, program))
            ADD_FAILURE()
                << "the desktop switched the program's tap off while this test ran (its callback did "
                   "not answer in time): "
                << line;
}

void SessionGuards::checkMainThreadFiles() const {
    // Without a guarded start nothing would have written a log, and its absence would be mistaken
    // for a guard that did not load.
    if (guardedStarts_ == 0)
        return;
    std::ifstream log(fileLog());
    bool loaded = false;
    std::vector<std::string> calls;
    // A "main thread" line opens an entry and the lines after it, its callers, are added to that
    // entry. From the sixth entry on, callers are dropped because only five entries are printed,
    // but the entries themselves are still counted.
    for (std::string line; std::getline(log, line);) {
        if (line.starts_with("guarding "))
            loaded = true;
        else if (line.starts_with("main thread "))
            calls.push_back(line + "\n");
        else if (!calls.empty() && calls.size() <= shown)
            calls.back() += line + "\n";
    }
    // Comes before the `filesUnchecked_` test, so a session that leaves its calls unchecked still
    // fails when the log has no "guarding" line.
    if (!loaded)
        ADD_FAILURE() << "the main-thread file guard did not load in the program started in this session";
    if (calls.empty() || filesUnchecked_)
        return;
    std::ostringstream found;
    // With twelve calls found, the message says twelve and shows the first five.
    for (size_t at = 0; at < calls.size() && at < shown; ++at)
        found << calls[at];
    ADD_FAILURE() << "the program's main thread, where its keyboard tap answers, made " << calls.size()
                  << " file-system call(s) outside its bundle, its own folders and the system's read-only "
                     "folders, which wait as long as that disk or share does (the first ones, with their "
                     "callers):\n"
                  << found.str();
}

// A nonzero exit alone proves little, since the undeclared test could fail for some other reason;
// its output must also contain the guard's `message`. The second run shows that the declaration is
// enough to make the same fault pass.
void expectTheGuardToFail(const std::string &undeclared, const std::string &declared,
                          const std::string &message) {
    const auto faulty = runOwnDisabledTest(undeclared);
    EXPECT_NE(faulty.status, 0) << faulty.out;
    EXPECT_NE(faulty.out.find(message), std::string::npos) << faulty.out;
    const auto meant = runOwnDisabledTest(declared);
    EXPECT_EQ(meant.status, 0) << meant.out;
}

} // namespace TestSupport
