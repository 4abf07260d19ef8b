#pragma once

#include <sys/types.h>

namespace SimDesktop {

// Whether `pid` is still our child and still runs: the one test before a signal to it. 0 and -1
// name process groups; an ended child not yet collected no longer runs, and a collected one's number
// may already be someone else's. The ended child is left for its owner to collect.
bool childRuns(pid_t pid);

} // namespace SimDesktop
