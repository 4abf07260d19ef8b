#include "Platform/ChildSignals.h"

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Platform {

bool childStillRuns(const QProcess &process, pid_t pid) {
    if (pid <= 0 || process.state() != QProcess::Running)
        return false;
    // WNOWAIT leaves an ended child for QProcess to collect.
    siginfo_t ended{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           ended.si_pid == 0;
}

int recordedKill(pid_t pid, int signal) {
    // 0 and below name process groups, ours among them: never a child's number.
    if (pid <= 0) {
        errno = ESRCH;
        return -1;
    }
    const char *record = std::getenv("TAVRIN_SIGNAL_RECORD");
    if (record && *record) {
        // The caller may be the main thread at a time-out: a FIFO or device at the name must
        // neither hold it at the open nor take the line.
        const int file =
            ::open(record, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        struct stat status {};
        if (file >= 0 && ::fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
            const auto line =
                std::to_string(::getpid()) + " " + std::to_string(pid) + " " + std::to_string(signal) + "\n";
            [[maybe_unused]] const auto written = ::write(file, line.data(), line.size());
        }
        if (file >= 0)
            ::close(file);
    }
    return ::kill(pid, signal);
}

} // namespace Platform
