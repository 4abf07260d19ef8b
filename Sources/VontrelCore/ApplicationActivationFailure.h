#pragma once

namespace VontrelCore {

// Why bringing an application forward failed. The coordinator has no text of its own: the shell's
// model turns each case into its result line.
enum class ApplicationActivationFailure {
    unavailable,         // no such running application, or it quit
    requestRejected,     // the system refused, and the workspace could not open it instead
    windowRestoreFailed, // the chosen window could not be un-minimised
    reopenFailed,        // no usable window, and the workspace could not reopen it
    foregroundTimeout,   // never became active within the confirmation attempts
};

} // namespace VontrelCore
