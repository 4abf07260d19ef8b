#include "Tavrin/Actions/SystemActions.h"

#include "Base/Text.h"
#include "Tavrin/Actions/ActionFailure.h"

namespace Tavrin {

using Platform::AXError;
using Platform::AXValue;

SystemActions::SystemActions(Platform::Desktop &desktop) : desktop_(desktop) {}

QCoro::Task<std::string> SystemActions::run(std::string path, std::vector<std::string> arguments) {
    const Platform::ToolResult result =
        co_await desktop_.tools().runLimited(std::move(path), std::move(arguments), Platform::ToolLimits{});
    if (result.crashed || result.exitStatus != 0)
        throw ActionFailure("操作失败或设备不支持（" + std::to_string(result.exitStatus) + "）");
    if (!Base::Text::isValidUtf8(result.standardOutput))
        co_return std::string();
    co_return Base::Text::trimmed(result.standardOutput);
}

void SystemActions::restore(const TargetApplication &app) {
    auto *accessibility = desktop_.accessibility();
    AXValue windows;
    if (!accessibility ||
        accessibility->applicationElement(app.pid)->copyAttribute("AXWindows", windows) != AXError::success ||
        !std::holds_alternative<std::vector<Platform::AXElementRef>>(windows))
        throw ActionFailure("无法读取当前应用的窗口");
    for (const auto &window : std::get<std::vector<Platform::AXElementRef>>(windows)) {
        AXValue minimized;
        if (!window || window->copyAttribute("AXMinimized", minimized) != AXError::success)
            continue;
        const bool *on = std::get_if<bool>(&minimized);
        if (!on || !*on)
            continue;
        if (window->setAttribute("AXMinimized", false) != AXError::success)
            throw ActionFailure("窗口不支持恢复");
        window->performAction("AXRaise");
        return;
    }
    throw ActionFailure("当前应用没有最小化窗口");
}

QCoro::Task<void> SystemActions::desktopFiles(bool visible) {
    // Built before the awaits: GCC 12 rejects a braced list of literals inside a coroutine.
    std::vector<std::string> write{"write", "com.apple.finder", "CreateDesktop", "-bool",
                                   visible ? "true" : "false"};
    std::vector<std::string> restart{"Finder"};
    co_await run("/usr/bin/defaults", std::move(write));
    co_await run("/usr/bin/killall", std::move(restart));
}

} // namespace Tavrin
