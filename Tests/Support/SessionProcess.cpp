/*
 * Starts a child program and talks to it line by line over its standard input and output, while
 * its standard error collects in a memory file. Output moves from a non-blocking pipe into
 * `outputBuffer_`, from which `readLine` cuts whole lines; what follows a line waits there for the
 * next call. `running` is the one place that reaps the child and stores its `status_`, because an
 * exit status can be collected only once; `wait` and `stop` build on it.
 */
#include "Support/SessionProcess.h"

#include "Support/WaitFor.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

namespace {

// The pointers lead into `strings`, which must stay alive and unchanged until the spawn is done.
// The closing null marks the end of the list for `posix_spawn`.
std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> out;
    for (auto &s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

SessionProcess::SessionProcess(const std::filesystem::path &executable,
                               const std::vector<std::string> &arguments,
                               const std::vector<std::string> &environment) {
    // Standard error goes to an anonymous file, not a pipe: a child that says much there (a
    // sanitizer's reports) must never block on a pipe the test only reads at the end.
    int in[2], out[2];
    const int err = memfd_create("session-process-stderr", MFD_CLOEXEC);
    if (err < 0)
        throw std::runtime_error("cannot create the standard error file");
    // Close-on-exec leaves the child with only the copies made by `dup2` below. If it also
    // inherited `in[1]`, it would never see the end of its own input.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        close(err);
        throw std::runtime_error("cannot create pipes");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    std::vector<std::string> argv{executable.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // This is the child's whole environment; nothing is inherited from the test.
    std::vector<std::string> envp = environment;
    auto argvPointers = pointers(argv);
    auto envPointers = pointers(envp);
    const int rc =
        posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends have to be closed here: while this process still held `out[1]`, reading
    // would never report the end of output after the child exits.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    error_ = err;
    fcntl(output_, F_SETFL, O_NONBLOCK);
    // Applies to the whole test process. Writing to a dead child then fails with `EPIPE`, which
    // `send` reports as false.
    signal(SIGPIPE, SIG_IGN); // a child that died must not take the test with it
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + executable.string());
    }
}

SessionProcess::~SessionProcess() {
    stop(std::chrono::milliseconds(500));
    for (int fd : {input_, output_, error_})
        if (fd >= 0)
            close(fd);
}

bool SessionProcess::send(const std::string &line) {
    const std::string data = line + "\n";
    std::size_t written = 0;
    // A pipe may accept only part of the data, so writing resumes after the bytes already taken;
    // an interrupted call is simply repeated.
    while (written < data.size()) {
        const ssize_t n = write(input_, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// None means either that time ran out or that the process closed its output. In both cases an
// unfinished line stays in the buffer.
std::optional<std::string> SessionProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The buffer is looked at before the clock, so a line already received is returned even
        // with a timeout of zero. From "ok\nnex" this returns "ok" and keeps "nex".
        const auto newline = outputBuffer_.find('\n');
        if (newline != std::string::npos) {
            std::string line = outputBuffer_.substr(0, newline);
            outputBuffer_.erase(0, newline + 1);
            return line;
        }
        // The deadline is fixed on entry, so each round waits only for what is left: 700 ms if 300
        // of 1000 have passed. Output that trickles in cannot stretch the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{output_, POLLIN, 0};
        // A timeout and an interrupting signal both go back to the top, where the deadline
        // decides.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(output_, buffer, sizeof buffer);
        if (n > 0)
            outputBuffer_.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0)
            return std::nullopt; // the process closed its output
    }
}

// Takes the next line as the answer, so any line the process printed unasked must have been read
// before.
std::string SessionProcess::ask(const std::string &line, std::chrono::milliseconds timeout) {
    if (!send(line))
        throw std::runtime_error("the process does not read: " + line + "\n" + standardError());
    auto answer = readLine(timeout);
    if (!answer)
        throw std::runtime_error("no answer to: " + line + "\n" + standardError());
    return *answer;
}

// `errorBuffer_.size()` doubles as the read position, so each call fetches only what was written
// since the last one.
void SessionProcess::drainError() {
    char buffer[4096];
    ssize_t n;
    // pread: the child's writes move the shared file offset, ours is kept apart.
    while ((n = pread(error_, buffer, sizeof buffer, static_cast<off_t>(errorBuffer_.size()))) > 0)
        errorBuffer_.append(buffer, static_cast<std::size_t>(n));
}

std::string SessionProcess::standardError() {
    drainError();
    return errorBuffer_;
}

bool SessionProcess::running() {
    // Once reaped, the pid may belong to another process, so it is not waited for again.
    if (pid_ < 0 || status_)
        return false;
    int status = 0;
    // With `WNOHANG`, `waitpid` returns 0 at once while the child still runs.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

// The result is the raw status from `waitpid`, not the exit code: on Linux a child that exits with
// 3 gives 768, to be read with `WEXITSTATUS`.
std::optional<int> SessionProcess::wait(std::chrono::milliseconds timeout) {
    if (!waitFor([this] { return !running(); }, timeout))
        return std::nullopt;
    return status_;
}

void SessionProcess::stop(std::chrono::milliseconds grace) {
    // Also reaps a child that has already ended, so the signals below go only to a pid that is
    // still ours.
    if (!running())
        return;
    kill(pid_, SIGTERM);
    // A child that outlasts the grace period is killed outright; the second wait then reaps it so
    // that no zombie is left.
    if (!wait(grace)) {
        kill(pid_, SIGKILL);
        wait(std::chrono::seconds(5));
    }
}

} // namespace TestSupport
