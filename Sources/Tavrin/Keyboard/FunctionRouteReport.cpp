/*
 * Formats one Fn diagnostics line purely from the values in the struct, without reading the engine
 * or the clock.
 */
#include "Tavrin/Keyboard/FunctionRouteReport.h"

#include <cmath>

namespace Tavrin {

namespace {

long long wholeMilliseconds(double seconds) {
    // Rounds down, so 0.1259 s reads as 125 ms and a wait just short of the interval is not shown
    // as having reached it.
    return static_cast<long long>(std::floor(seconds * 1000));
}

} // namespace

std::string FunctionRouteReport::text() const {
    const std::string answer = !result                  ? "未匹配"
                               : result->suppressOutput ? "等待中"
                                                        : "立即输出 " + result->shortcut.display();
    std::string timing;
    if (keyDown && pendingBefore)
        timing = " · 间隔 " + std::to_string(wholeMilliseconds(now - *pendingBefore)) + "ms / " +
                 std::to_string(wholeMilliseconds(interval)) + "ms";
    return std::string("Fn ") + (keyDown ? "按下" : "抬起") + " · " + answer + " · pending " +
           (pendingNow ? "有" : "无") + timing;
}

} // namespace Tavrin
