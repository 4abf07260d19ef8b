/*
 * Runs an executable in a forked child and returns how it ended together with what it wrote. The
 * child's two output streams go to files in a temporary folder, which the parent reads only after
 * waitpid has reaped the child. `runOwnDisabledTest` uses the same path to start the current test
 * binary a second time.
 */
#include "Support/ToolRun.h"

#include "Support/TemporaryFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

namespace {

std::string readAndRemove(const std::filesystem::path &path) {
    std::string text = readFile(path);
    std::filesystem::remove(path);
    return text;
}

} // namespace

ToolResult runTool(const std::string &program, const std::vector<std::string> &arguments,
                   const std::map<std::string, std::string> &environment) {
    // Output goes to files: no pipe can fill up while the test waits.
    TemporaryFolder capture;
    const auto outPath = capture / "out", errPath = capture / "err";
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        // Changed after the fork, so the test process keeps its own environment.
        for (const auto &[name, value] : environment) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const auto &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        // execv stops reading at this null. It returns only when the program could not be started;
        // the child then leaves through `_exit`, which skips the exit handlers copied from the
        // test process.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ToolResult result;
    // A tool killed by signal 9 gives 137; one that could not be started gives 127.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readAndRemove(outPath);
    result.err = readAndRemove(errPath);
    return result;
}

ToolResult runOwnDisabledTest(const std::string &test) {
    return runTool(std::filesystem::read_symlink("/proc/self/exe").string(),
                   {"--gtest_also_run_disabled_tests", "--gtest_filter=" + test});
}

} // namespace TestSupport
