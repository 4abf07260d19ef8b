/*
 * Describes every action in one constant table and answers questions about names, titles,
 * categories and flags by looking the action up there; JSON conversion uses the same table. The
 * parameter check looks only at opening an application or a resource and passes all other actions.
 * For a resource it relies on the function that sorts a text into local path or web address, so
 * what passes the check is what that function can read. Nothing here carries an action out.
 */
#include "Domvel/Action.h"

#include "Base/EnumTable.h"
#include "Base/Files.h"
#include "Base/Text.h"

#include <utility>

namespace Domvel {

namespace {

// One row of the catalogue. rawValue is the name stored in files, so changing one makes files that
// hold the old name fail to read; title and keys can be reworded freely.
struct Entry {
    Action value;
    std::string_view rawValue;
    std::string_view title;
    std::string_view keys;
    ActionCategory category;
    // True for the two volume steps alone; the brightness steps are false.
    bool repeatsWhileHeld;
    // Not the same as being in the window category: minimize, fullscreen and restore belong to it
    // but are false here.
    bool changesWindowFrame;
};

using C = ActionCategory;

// Rows stand in the order of Action::Case, and allCases passes that order on. A new action needs
// its enumerator, a larger caseCount and a row here, each at the end.
constexpr Base::EnumTable<Entry, Action::caseCount> catalogue{{
    {Action::back, "back", "后退", "⌘ [", C::input, false, false},
    {Action::forward, "forward", "前进", "⌘ ]", C::input, false, false},
    {Action::newTab, "newTab", "打开新标签", "⌘ T", C::input, false, false},
    {Action::closeTab, "closeTab", "关闭标签 / 窗口", "⌘ W", C::input, false, false},
    {Action::missionControl, "missionControl", "调度中心", "⌃ ↑", C::system, false, false},
    {Action::appWindows, "appWindows", "应用窗口", "⌃ ↓", C::system, false, false},
    {Action::desktop, "desktop", "显示桌面", "F11", C::system, false, false},
    {Action::middleClick, "middleClick", "鼠标中键", "", C::input, false, false},
    {Action::leftHalf, "leftHalf", "窗口左半屏", "", C::window, false, true},
    {Action::rightHalf, "rightHalf", "窗口右半屏", "", C::window, false, true},
    {Action::maximize, "maximize", "窗口最大化", "", C::window, false, true},
    {Action::minimize, "minimize", "最小化窗口", "", C::window, false, false},
    {Action::fullscreen, "fullscreen", "切换全屏", "⌃ ⌘ F", C::window, false, false},
    {Action::shortcut, "shortcut", "自定义快捷键", "", C::input, false, false},
    {Action::openApplication, "openApplication", "打开 / 切换应用", "", C::application, false, false},
    {Action::openResource, "openResource", "打开网址 / 文件 / 文件夹", "", C::application, false, false},
    {Action::topHalf, "topHalf", "窗口上半屏", "", C::window, false, true},
    {Action::bottomHalf, "bottomHalf", "窗口下半屏", "", C::window, false, true},
    {Action::topLeft, "topLeft", "窗口左上角", "", C::window, false, true},
    {Action::topRight, "topRight", "窗口右上角", "", C::window, false, true},
    {Action::bottomLeft, "bottomLeft", "窗口左下角", "", C::window, false, true},
    {Action::bottomRight, "bottomRight", "窗口右下角", "", C::window, false, true},
    {Action::center, "center", "窗口居中", "", C::window, false, true},
    {Action::restoreLayout, "restoreLayout", "恢复调整前布局", "", C::window, false, true},
    {Action::nextDisplay, "nextDisplay", "移到下一块屏幕", "", C::window, false, true},
    {Action::previousDisplay, "previousDisplay", "移到上一块屏幕", "", C::window, false, true},
    {Action::volumeUp, "volumeUp", "调高音量", "", C::media, true, false},
    {Action::volumeDown, "volumeDown", "调低音量", "", C::media, true, false},
    {Action::mute, "mute", "切换静音", "", C::media, false, false},
    {Action::playPause, "playPause", "播放 / 暂停", "", C::media, false, false},
    {Action::previousTrack, "previousTrack", "上一首", "", C::media, false, false},
    {Action::nextTrack, "nextTrack", "下一首", "", C::media, false, false},
    {Action::brightnessUp, "brightnessUp", "调高外部显示器亮度", "", C::system, false, false},
    {Action::brightnessDown, "brightnessDown", "调低外部显示器亮度", "", C::system, false, false},
    {Action::nextDesktop, "nextDesktop", "下一个桌面", "⌃ →", C::system, false, false},
    {Action::previousDesktop, "previousDesktop", "上一个桌面", "⌃ ←", C::system, false, false},
    {Action::emoji, "emoji", "插入表情", "⌃⌘ 空格", C::input, false, false},
    {Action::restore, "restore", "恢复最小化窗口", "", C::window, false, false},
    {Action::quitApp, "quitApp", "退出当前应用", "⌘ Q", C::application, false, false},
    {Action::showDesktopFiles, "showDesktopFiles", "显示桌面文件", "", C::system, false, false},
    {Action::hideDesktopFiles, "hideDesktopFiles", "隐藏桌面文件", "", C::system, false, false},
}};

// Appending an action also means naming it here, or the build stops.
static_assert(catalogue.cases().back() == Action::hideDesktopFiles, "caseCount counts every case");

} // namespace

const std::array<Action, Action::caseCount> &Action::allCases() {
    return catalogue.cases();
}

std::string_view Action::rawValue() const {
    return catalogue[*this].rawValue;
}

std::optional<Action> Action::fromRawValue(std::string_view name) {
    return catalogue.find(name);
}

std::string_view Action::title() const {
    return catalogue[*this].title;
}
std::string_view Action::keys() const {
    return catalogue[*this].keys;
}
ActionCategory Action::category() const {
    return catalogue[*this].category;
}
bool Action::repeatsWhileHeld() const {
    return catalogue[*this].repeatsWhileHeld;
}
bool Action::changesWindowFrame() const {
    return catalogue[*this].changesWindowFrame;
}

// Returns the message to show, or nullopt when the parameters pass. An absent resource is treated
// as empty text, which neither the path test nor resourceURL accepts.
std::optional<std::string>
Action::validationError(const std::optional<std::string> &resource,
                        const std::optional<std::string> &applicationBundleID) const {
    const std::string_view resourceText = resource ? std::string_view(*resource) : std::string_view();
    switch (value_) {
    // A non-blank bundle identifier is enough, and the resource is then not looked at. Otherwise
    // the resource must be an absolute path whose extension is "app" in any letter case, so
    // "/Applications/X.APP" passes and "X.app" does not.
    case openApplication: {
        if (applicationBundleID && !Base::Text::isBlank(*applicationBundleID))
            return std::nullopt;
        // The path is taken as written: a path with blanks in front is not an absolute path.
        if (resourceText.starts_with('/') &&
            Base::Text::lowercased(Base::Files::pathExtension(resourceText)) == "app")
            return std::nullopt;
        return "请选择要打开的应用。";
    }
    case openResource:
        // Only the form is tested: a path that does not exist passes, and no address is contacted.
        if (resourceURL(resourceText))
            return std::nullopt;
        return "请选择文件、文件夹，或填写完整的 http(s) 网址。";
    // This includes shortcut, whose keys are not among the parameters seen here.
    default:
        return std::nullopt;
    }
}

std::optional<Action::ResourceURL> Action::resourceURL(std::string_view text) {
    auto trimmed = Base::Text::trimmed(text);
    if (trimmed.starts_with('/'))
        return FilePath{std::move(trimmed)};
    // What people paste (a Chinese path, a blank, an international host) reads as the system reads it.
    auto normalised = Base::Url::fromUserText(trimmed);
    // Parses the converted text, since parse would refuse the blanks and non-ASCII characters that
    // the typed text may hold.
    auto url = normalised ? Base::Url::parse(*normalised) : std::nullopt;
    if (!url)
        return std::nullopt;
    const auto scheme = url->lowercasedScheme();
    if (scheme != "https" && scheme != "http")
        return std::nullopt;
    if (!url->host || url->host->empty())
        return std::nullopt;
    // Any "@" in the authority is refused, an empty user name included: credentials in an address
    // the program opens on the user's behalf are never wanted and make the real host easy to misread.
    if (url->userinfo)
        return std::nullopt;
    // The parsed Url owns its strings, so moving the text out does not disturb it.
    return WebAddress{std::move(*normalised), std::move(*url)};
}

Base::Json::Value Action::toJson() const {
    return catalogue.toJson(*this);
}

Action Action::fromJson(const Base::Json::Reader &reader) {
    return catalogue.fromJson(reader, "不是已知的动作");
}

} // namespace Domvel
