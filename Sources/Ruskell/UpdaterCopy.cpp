/*
 * Turns the updater's source texts into the language the user sees and fills values into them. A
 * text is looked up first and its placeholders are filled afterwards: the tables are keyed by the
 * template with its "%@" marks, so a text that is already filled would miss. The tables are built
 * from one constant array on first use. Missing entries are not an error, since the lookup falls
 * back to the source text.
 */
#include "Ruskell/UpdaterCopy.h"

namespace Ruskell {

namespace {

// The source column must match the text passed by the caller byte for byte, punctuation included.
// Since placeholders are filled by position, a translation has to keep the arguments in the same
// order as its source.
struct Row {
    std::string_view source;
    std::string_view english;
    std::string_view traditional;
};

// One row per text keeps the two tables on the same keys. Some rows (the change-log sheet, the
// replacement failure) have no reader in the program yet; translators keep them with the rest.
constexpr Row rows[] = {
    {"正在准备重启…", "Preparing to restart…", "正在準備重新啟動…"},
    {"版本 %@（%@）", "Version %@ (%@)", "版本 %@（%@）"},
    {"开发版不自动更新", "Development builds do not update automatically", "開發版不會自動更新"},
    {"自动提示新版已开启", "Automatic update checks are on", "已開啟自動提示新版本"},
    {"自动提示新版已关闭", "Automatic update checks are off", "已關閉自動提示新版本"},
    {"正在检查更新…", "Checking for updates…", "正在檢查更新…"},
    {"已经是最新版本", "You're up to date", "目前已是最新版本"},
    {"发现新版本 %@", "Version %@ is available", "發現新版本 %@"},
    {"正在下载 %@…", "Downloading %@…", "正在下載 %@…"},
    {"%@ 已下载，等待重启", "%@ downloaded; restart to install", "%@ 已下載，等待重新啟動"},
    {"下载更新", "Download Update", "下載更新"},
    {"重启并更新", "Restart and Update", "重新啟動並更新"},
    {"检查更新", "Check for Updates", "檢查更新"},
    {"开发版不检查正式更新。", "Development builds do not check for production updates.",
     "開發版不檢查正式更新。"},
    {"%@ 已经是最新版本。", "%@ is up to date.", "%@ 已是最新版本。"},
    {"检查更新失败：%@", "Update check failed: %@", "檢查更新失敗：%@"},
    {"%@ %@ 可更新", "%@ %@ is available", "%@ %@ 可更新"},
    {"可以现在下载。下载并校验完成后，应用会询问是否重启完成更新。",
     "You can download it now. After verification, the app will ask to restart and finish the update.",
     "可以立即下載。完成下載與驗證後，App 會詢問是否重新啟動以完成更新。"},
    {"本次更新", "What's New", "本次更新"},
    {"更新日志", "Changelog", "更新日誌"},
    {"完成", "Done", "完成"},
    {"更新日志暂不可用。", "The changelog is temporarily unavailable.", "更新日誌暫時無法使用。"},
    {"稍后", "Later", "稍後"},
    {"下载更新失败：%@", "Update download failed: %@", "下載更新失敗：%@"},
    {"%@ %@ 已准备好", "%@ %@ is ready", "%@ %@ 已準備好"},
    {"重启应用即可完成更新。", "Restart the app to finish updating.", "重新啟動 App 即可完成更新。"},
    {"无法启动更新：%@", "Unable to start the update: %@", "無法啟動更新：%@"},
    {"好", "OK", "好"},
    {"更新包已损坏，请重新下载。", "The update archive is damaged. Download it again.",
     "更新套件已損毀，請重新下載。"},
    {"更新包未通过开发者签名或公证校验。",
     "The update failed developer signature or notarization verification.",
     "更新套件未通過開發者簽章或公證驗證。"},
    {"无法替换当前应用，请确认应用位于“应用程序”文件夹且当前用户有写入权限。",
     "The app could not be replaced. Make sure it is in Applications and your account can write to it.",
     "無法取代目前的 App，請確認 App 位於「應用程式」資料夾，且目前使用者具有寫入權限。"},
    {"更新清单版本不受支持。", "This update manifest version is not supported.", "不支援此更新清單版本。"},
    {"更新包不属于当前应用。", "This update does not belong to the current app.",
     "更新套件不屬於目前的 App。"},
    {"更新版本信息无效。", "The update version is invalid.", "更新版本資訊無效。"},
    {"更新下载地址无效。", "The update download address is invalid.", "更新下載位址無效。"},
    {"更新包校验值无效。", "The update checksum is invalid.", "更新套件檢查碼無效。"},
    {"更新包解压后过大，无法安装。", "The update archive is too large to unpack.",
     "更新套件解壓縮後過大，無法安裝。"},
    {"更新包的版本与更新清单不符。", "The update's version does not match its manifest.",
     "更新套件的版本與更新清單不符。"},
    {"更新说明过长，仅显示开头部分。", "The release notes are too long; only the beginning is shown.",
     "更新說明過長，僅顯示開頭部分。"},
    {"发现新版本 %@，但无法显示更新提示。",
     "Version %@ is available, but its update prompt could not be shown.",
     "發現新版本 %@，但無法顯示更新提示。"},
};

// The member pointer picks the column, so one loop serves both languages. Keys and values are
// views into string literals, which live as long as the program, so the map can outlive this call
// without owning text. With a duplicate source, emplace keeps the first row.
std::unordered_map<std::string_view, std::string_view> table(std::string_view Row::*column) {
    std::unordered_map<std::string_view, std::string_view> result;
    for (const auto &row : rows)
        result.emplace(row.source, row.*column);
    return result;
}

} // namespace

const std::unordered_map<std::string_view, std::string_view> &updaterEnglish() {
    // A function-local static is initialised once even when several threads arrive together, and
    // the returned reference stays valid afterwards.
    static const auto english = table(&Row::english);
    return english;
}

const std::unordered_map<std::string_view, std::string_view> &updaterTraditionalChinese() {
    static const auto traditional = table(&Row::traditional);
    return traditional;
}

std::string updaterCopy(std::string_view text, UpdaterLanguage language) {
    // Simplified returns before the lookup and the other cases set this pointer. A language added
    // to the enumeration needs its own case here, or the lookup below would go through null.
    const std::unordered_map<std::string_view, std::string_view> *translations = nullptr;
    switch (language) {
    case UpdaterLanguage::simplified:
        return std::string(text);
    case UpdaterLanguage::english:
        translations = &updaterEnglish();
        break;
    case UpdaterLanguage::traditional:
        translations = &updaterTraditionalChinese();
        break;
    }
    const auto found = translations->find(text);
    // Both branches are views, so the copy into a string gives the caller text that no longer
    // depends on the argument's lifetime.
    return std::string(found == translations->end() ? text : found->second);
}

std::string updaterCopy(std::string_view text,
                        const std::optional<std::vector<std::string>> &preferredLanguages) {
    // The test is whether a list was given, not whether it has entries: an empty list still goes
    // to resolve, which yields English, while nullopt takes the language installed at start.
    return updaterCopy(text, preferredLanguages ? UpdaterLanguage::resolve(*preferredLanguages)
                                                : UpdaterLanguage::current());
}

// With "Version %@ (%@)" and the arguments "1.2" and "34", the first mark is found at 8 and the
// search resumes at 10; the second is found at 12 and the search resumes at 14. The tail ")" is
// then added, giving "Version 1.2 (34)".
std::string fillPlaceholders(std::string_view templateText,
                             std::initializer_list<std::string_view> arguments) {
    constexpr std::string_view placeholder = "%@";
    std::string result;
    auto argument = arguments.begin();
    std::size_t position = 0;
    while (argument != arguments.end()) {
        const auto found = templateText.find(placeholder, position);
        if (found == std::string_view::npos)
            break;
        // Copies the literal text between the previous mark and this one; it is empty when two
        // marks touch.
        result.append(templateText.substr(position, found - position));
        result.append(*argument++);
        // The position counts in the template, not in the result, which is what keeps inserted
        // text from being searched.
        position = found + placeholder.size();
    }
    // Runs after either way out of the loop. The position is at most the template's size, so
    // substr cannot throw, and a template ending in a mark adds nothing here.
    result.append(templateText.substr(position));
    return result;
}

} // namespace Ruskell
