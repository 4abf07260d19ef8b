#pragma once

#include <chrono>

class QTimer;

namespace Platform {

// Starts `timer` repeating every `interval` with its ticks on whole seconds of the monotonic clock
// (Qt's timer clock), so the process's periodic checks share their wake-ups: the keyboard's 2 s
// health check and the 3 s background recovery wake the main thread together every 6 s instead of
// apart. The first tick comes on the last whole second within one interval from now, never later
// than a plain start would bring it; the coarse timer (at most 5 % off) keeps the later ones on
// whole seconds. Call it before connecting the timer's work, so the realignment on the first tick
// runs ahead of that work; a stopped timer is deleted, never started again.
void startOnWholeSeconds(QTimer &timer, std::chrono::milliseconds interval);

} // namespace Platform
