#pragma once

#include <chrono>
#include <functional>

namespace TestSupport {

// Asks `condition` until it holds or `timeout` has passed, running the calling thread's queued Qt
// work (notifications, coroutine resumptions) between two asks. True when it held. The time-out
// is only reached when the condition never holds, so it is generous: a loaded machine can hold a
// fixture or the program for many seconds.
bool waitFor(const std::function<bool()> &condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(30),
             std::chrono::milliseconds interval = std::chrono::milliseconds(5));

// The same, running none of the calling thread's Qt work meanwhile: for a test that holds the main
// thread on purpose, where running its work would answer the program's tap.
bool waitHoldingTheThread(const std::function<bool()> &condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace TestSupport
