#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// How long a test waits for a program of the session to start or to end. A loaded machine can
// take many seconds to start a Qt program, and a passing test never waits this out, so it is
// generous: what a test proves is that the program ends, not how fast.
inline constexpr std::chrono::seconds programTimeout{60};

// A process a test starts inside a session: its own child, with the session's environment, a pipe
// to its standard input and pipes from its output, read with deadlines. Destruction kills and reaps
// it, so no test leaves a process behind.
class SessionProcess {
public:
    // `environment` holds "NAME=value" strings, the whole environment of the child.
    SessionProcess(const std::filesystem::path &executable, const std::vector<std::string> &arguments,
                   const std::vector<std::string> &environment);
    ~SessionProcess();
    SessionProcess(const SessionProcess &) = delete;
    SessionProcess &operator=(const SessionProcess &) = delete;

    pid_t pid() const { return pid_; }
    // Writes one line (a newline is added). False when the process no longer reads.
    bool send(const std::string &line);
    // The next line of standard output, without its newline; nothing when none came in time.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Sends a line and returns the answer line; throws std::runtime_error (with what the process
    // wrote to standard error) when none comes in time.
    std::string ask(const std::string &line, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Everything written to standard error so far.
    std::string standardError();

    bool running();
    // Waits for the exit; the wait status, or nothing when it did not end in time.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL after `grace`; reaps.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(2));

private:
    void drainError();

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
    std::string outputBuffer_;
    std::string errorBuffer_;
    std::optional<int> status_;
};

} // namespace TestSupport
