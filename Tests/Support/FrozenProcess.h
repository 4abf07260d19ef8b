#pragma once

#include <sys/types.h>

namespace TestSupport {

// Holds a process stopped (SIGSTOP) for a scope and lets it go on at the end (SIGCONT). What is
// sent to it meanwhile waits in its sockets and reaches it at once when it goes on: a burst that a
// loaded machine would let this test send only slowly still arrives as one burst. The constructor
// returns once every thread of the process has stopped, and throws when it does not stop.
class FrozenProcess {
public:
    explicit FrozenProcess(pid_t pid);
    ~FrozenProcess();
    FrozenProcess(const FrozenProcess &) = delete;
    FrozenProcess &operator=(const FrozenProcess &) = delete;

private:
    pid_t pid_;
};

} // namespace TestSupport
