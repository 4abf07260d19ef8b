#pragma once

#include <string>

namespace Tavrin {

// The ways a launch mode ends the process: ordinarily, queued behind what the caller still does, or
// at once on a failure.
class VerificationEnding {
public:
    // The ordinary termination (status 0), queued so that whatever the caller still does runs first.
    static void terminate();
    // The same with status 1: for a mode that failed where its result file cannot say so, such as
    // an output folder it refused.
    static void terminateFailed();
    // Prints the success line on standard output, flushes it and terminates ordinarily.
    static void succeed(const std::string &line);
    // Prints the failure line on standard error and ends the process at once with status 1.
    [[noreturn]] static void fail(const std::string &line);
};

} // namespace Tavrin
