#pragma once

#include <sys/types.h>

class QProcess;

namespace Platform {

// True while the child `process` started as `pid` is still this process's child and still runs.
// Once it has ended its number is 0 in `process` or, once collected, may belong to someone else;
// a child that ended but is not yet collected no longer counts as running.
bool childStillRuns(const QProcess &process, pid_t pid);

// The system's kill, refused (-1, ESRCH) for a pid of 0 or below, which would name a group. With
// TAVRIN_SIGNAL_RECORD naming a file, every signal sent is appended to it as "sender target
// signal", so a run under load can show that each went to a child of its own; only a regular file
// takes the line, and nothing at the name can hold the caller.
int recordedKill(pid_t pid, int signal);

} // namespace Platform
