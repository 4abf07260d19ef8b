/*
 * Turns what happens to the tap into running totals and log lines, with slow callbacks thinned out
 * so that a bad spell does not flood the log.
 */
#include "Tavrin/Keyboard/KeyboardTapDiagnostics.h"

#include <string>

namespace Tavrin {

std::string_view KeyboardTapDiagnostics::name(Event event) {
    switch (event) {
    case Event::installed:
        return "installed";
    case Event::installFailed:
        return "installFailed";
    case Event::timeoutDisabled:
        return "timeoutDisabled";
    case Event::inputDisabled:
        return "inputDisabled";
    case Event::healthReenabled:
        return "healthReenabled";
    case Event::priorityRebuild:
        return "priorityRebuild";
    }
    return "unknown";
}

void KeyboardTapDiagnostics::record(Event event) {
    // The counters go up first, so the logged totals include this event; other events repeat the
    // totals unchanged.
    if (event == Event::priorityRebuild)
        ++rebuildCount_;
    if (event == Event::timeoutDisabled)
        ++timeoutCount_;
    logger_.log("event=%{public}s timeouts=%ld rebuilds=%ld", std::string(name(event)), timeoutCount_,
                rebuildCount_);
}

void KeyboardTapDiagnostics::callbackCompleted(double start, double end) {
    if (end - start < slowCallback)
        return;
    // Counted before the spacing check: slow callbacks ending at 100, 104 and 111 log at 100 and
    // 111, the second line's count two higher.
    ++slowCount_;
    if (end - lastSlowLog_ < slowLogSpacing)
        return;
    lastSlowLog_ = end;
    logger_.log("event=slowCallback elapsedMs=%f count=%ld", (end - start) * 1000, slowCount_);
}

} // namespace Tavrin
