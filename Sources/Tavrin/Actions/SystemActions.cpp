/*
 * Restores windows through the Accessibility interface and drives command-line tools for desktop
 * icons and brightness. Tool work passes through `run`, which turns a bad exit into an exception,
 * so a sequence of awaited runs stops at the first failing one. `brightness` picks a display and
 * the bundled tool before its first run, then reads, writes and reads back.
 */
#include "Tavrin/Actions/SystemActions.h"

#include "Base/Text.h"
#include "Tavrin/Actions/ActionFailure.h"
#include "Tavrin/Actions/BrightnessAdjustment.h"

namespace Tavrin {

using Platform::AXError;
using Platform::AXValue;

namespace {

constexpr auto noExternalDisplay = "未检测到外部显示器";

// One command line of the DDC tool: "display <uuid> get|max|set luminance [value]".
std::vector<std::string> ddc(const std::string &uuid, const std::string &verb,
                             std::optional<std::int64_t> value = std::nullopt) {
    std::vector<std::string> arguments{"display", uuid, verb, "luminance"};
    if (value)
        arguments.push_back(std::to_string(*value));
    return arguments;
}

// The upper edges are excluded, so a pointer on the border shared by two adjoining displays
// belongs to just one of them.
bool contains(const SystemValues::BottomLeftRect &frame, const SystemValues::Point &point) {
    return point.x >= frame.minX() && point.x < frame.maxX() && point.y >= frame.minY() &&
           point.y < frame.maxY();
}

} // namespace

SystemActions::SystemActions(Platform::Desktop &desktop) : desktop_(desktop) {}

QCoro::Task<std::string> SystemActions::run(std::string path, std::vector<std::string> arguments,
                                            std::shared_ptr<Platform::CancelToken> cancel) {
    Platform::ToolLimits limits;
    limits.cancel = cancel;
    const Platform::ToolResult result =
        co_await desktop_.tools().runLimited(std::move(path), std::move(arguments), std::move(limits));
    // Checked before the exit status: a tool ended by cancellation would otherwise be reported as
    // a failed operation.
    Platform::CancelToken::check(cancel);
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
        // Windows whose state cannot be read are skipped, so one odd window does not keep a later
        // minimised one from being restored.
        if (!window || window->copyAttribute("AXMinimized", minimized) != AXError::success)
            continue;
        const bool *on = std::get_if<bool>(&minimized);
        if (!on || !*on)
            continue;
        if (window->setAttribute("AXMinimized", false) != AXError::success)
            throw ActionFailure("窗口不支持恢复");
        // Raising is best effort: its result is ignored, since the window is already un-minimised.
        window->performAction("AXRaise");
        return;
    }
    throw ActionFailure("当前应用没有最小化窗口");
}

QCoro::Task<void> SystemActions::desktopFiles(bool visible, std::shared_ptr<Platform::CancelToken> cancel) {
    // Built before the awaits: GCC 12 rejects a braced list of literals inside a coroutine.
    std::vector<std::string> write{"write", "com.apple.finder", "CreateDesktop", "-bool",
                                   visible ? "true" : "false"};
    std::vector<std::string> restart{"Finder"};
    // The setting must be written before Finder goes down, because Finder reads it when it starts
    // again. If the write fails, Finder is left running.
    co_await run("/usr/bin/defaults", std::move(write), cancel);
    co_await run("/usr/bin/killall", std::move(restart), cancel);
}

QCoro::Task<void> SystemActions::brightness(bool up, std::shared_ptr<Platform::CancelToken> cancel) {
    const std::string uuid = externalDisplay();
    const std::string tool = ddcTool();
    const auto current = BrightnessAdjustment::parse(co_await run(tool, ddc(uuid, "get"), cancel));
    const auto maximum = BrightnessAdjustment::parse(co_await run(tool, ddc(uuid, "max"), cancel));
    // Either number failing to parse leads to the same empty target as an implausible pair, so
    // nothing has been written to the display at this point.
    const auto target =
        current && maximum ? BrightnessAdjustment::target(*current, *maximum, up) : std::nullopt;
    if (!target)
        throw ActionFailure("显示器返回异常亮度值，请检查显示器 DDC/CI 设置与连接方式");
    co_await run(tool, ddc(uuid, "set", *target), cancel);
    // Compares optionals: an unreadable answer is empty, never equals the target, and so counts as
    // not applied. With 50 of 100 stepping up, only a read-back of 55 succeeds.
    if (BrightnessAdjustment::parse(co_await run(tool, ddc(uuid, "get"), cancel)) == target)
        co_return;
    try {
        // A failing tool here must not replace the message below, which tells the user that the
        // adjustment did not take.
        co_await run(tool, ddc(uuid, "set", *current), cancel);
    } catch (const Base::Error &) {
        // Only an attempt: the sentence below says so.
    }
    throw ActionFailure("显示器未应用亮度调整，已尝试恢复原值");
}

// Starts from the first external display and changes to the one holding the pointer, if there is
// one. A pointer on the built-in screen therefore adjusts the first external display.
std::string SystemActions::externalDisplay() {
    std::vector<Platform::Display> externals;
    for (const auto &display : desktop_.displays().displays())
        if (display.identifier != 0 && display.builtIn != true)
            externals.push_back(display);
    if (externals.empty())
        throw ActionFailure(noExternalDisplay);
    const Platform::Display *chosen = &externals.front();
    if (const auto pointer = desktop_.displays().mouseLocation())
        for (const auto &display : externals)
            if (contains(display.frame, *pointer)) {
                chosen = &display;
                break;
            }
    // The tool addresses displays by UUID, so one without it is treated as absent; no other
    // external display is tried in its place.
    if (!chosen->uuid)
        throw ActionFailure(noExternalDisplay);
    return *chosen->uuid;
}

std::string SystemActions::ddcTool() {
    auto &bundles = desktop_.bundles();
    const auto main = bundles.mainBundle();
    const auto tool = main ? bundles.pathForResource(*main, "m1ddc") : std::nullopt;
    // A resource that is present but not executable is refused here, before a launch is attempted.
    if (!tool || !bundles.isExecutableFile(*tool))
        throw ActionFailure("此构建未包含外屏亮度组件，请使用 Apple Silicon 打包版本");
    return *tool;
}

} // namespace Tavrin
