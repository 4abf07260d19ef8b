#pragma once

#include "LunketCore/MappedKey.h"

#include <optional>
#include <string>

namespace Tavrin {

// The line the Fn diagnostics show for every Fn press and release the keyboard tap routes: what the
// engine answered, whether a double-press decision is pending afterwards and, for a press that
// follows a pending one, the time since it against the interval ("Fn 按下 · 立即输出 ⎋ · pending 无
// · 间隔 125ms / 500ms"). A value: the tap reads the engine and hands in what it read.
struct FunctionRouteReport {
    bool keyDown;
    // The engine's answer; null when no rule matched.
    const LunketCore::MappedKey *result;
    // When the pending press was made, as the engine held it before this one.
    std::optional<double> pendingBefore;
    bool pendingNow;
    double interval;
    double now;

    std::string text() const;
};

} // namespace Tavrin
