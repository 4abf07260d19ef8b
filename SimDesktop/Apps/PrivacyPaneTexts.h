#pragma once

// What the Accessibility pane of the System Settings stand-in says, on screen and to a screen
// reader alike.
namespace SimDesktopApps::PrivacyPaneTexts {

inline constexpr const char *windowTitle = "隐私与安全性";
inline constexpr const char *heading = "辅助功能";
inline constexpr const char *explanation = "允许下面的应用控制你的电脑。";
inline constexpr const char *empty = "还没有应用请求控制你的电脑。";
inline constexpr const char *footer =
    "打开开关即允许该应用控制你的电脑。也可以在终端中运行：\nsimdesk trust grant <应用的标识符>";

} // namespace SimDesktopApps::PrivacyPaneTexts
