/*
 * Derives the status line, button title and disabled flag from the current kind, text and the
 * caller's flags; nothing is cached, so a changed state or language list shows only when the
 * caller asks again.
 */
#include "Ruskell/NativeUpdateState.h"

#include "Ruskell/UpdaterCopy.h"

namespace Ruskell {

std::string NativeUpdateState::statusText(bool restarting, bool enabled, bool automaticChecks,
                                          const Languages &languages) const {
    const auto copy = [&](std::string_view source) { return updaterCopy(source, languages); };
    const auto switchText = [&] {
        return copy(automaticChecks ? "自动提示新版已开启" : "自动提示新版已关闭");
    };
    if (restarting)
        return copy("正在准备重启…");
    if (!enabled)
        return copy("开发版不自动更新");
    switch (kind) {
    case Kind::available:
        // The template is looked up before the version goes in, so the lookup key stays the same
        // for every version.
        return fillPlaceholders(copy("发现新版本 %@"), {text});
    case Kind::downloading:
        return fillPlaceholders(copy("正在下载 %@…"), {text});
    case Kind::ready:
        return fillPlaceholders(copy("%@ 已下载，等待重启"), {text});
    case Kind::failed:
        return text;
    case Kind::idle:
        return switchText();
    case Kind::checking:
        return copy("正在检查更新…");
    case Kind::current:
        // With automatic checks off, an up-to-date result reads the same as idle: "自动提示新版已关闭".
        return automaticChecks ? copy("已经是最新版本") : switchText();
    }
    return {};
}

std::string NativeUpdateState::actionTitle(const Languages &languages) const {
    if (kind == Kind::ready)
        return updaterCopy("重启并更新", languages);
    if (kind == Kind::available)
        return updaterCopy("下载更新", languages);
    return updaterCopy("检查更新", languages);
}

bool NativeUpdateState::actionDisabled(bool restarting) const {
    // A failed state stays enabled, so the person can check again.
    return restarting || kind == Kind::checking || kind == Kind::downloading;
}

} // namespace Ruskell
