/*
 * Polls with waitid without blocking or collecting; success with si_pid still 0 means the child
 * has not ended.
 */
#include "SimDesktop/Protocol/ChildProcess.h"

#include <sys/wait.h>

namespace SimDesktop {

bool childRuns(pid_t pid) {
    siginfo_t ended{};
    return pid > 0 && ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           ended.si_pid == 0;
}

} // namespace SimDesktop
