#pragma once

#include "Platform/Desktop.h"

namespace Tavrin {

// `--verify-mouse-gestures`: the recording-canvas check first, then the input fixture started as a
// child and the cases of `MouseGestureCheckCases` drawn over it with the check's own mouse-gesture
// tap; "results.json" in the output folder and one verdict line.
class MouseGestureRuntimeVerification {
public:
    static constexpr const char *passPrefix = "MOUSE GESTURE VERIFY PASS: ";
    static constexpr const char *failurePrefix = "MOUSE GESTURE VERIFY FAILED: ";

    // Starts the check as one task on the main thread and returns at once; the task ends the process.
    static void run(Platform::Desktop &desktop);
};

} // namespace Tavrin
