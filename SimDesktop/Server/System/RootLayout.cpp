#include "SimDesktop/Server/System/RootLayout.h"

#include "SimDesktop/Protocol/SystemValues.h"
#include "SimDesktop/Server/System/FileUtil.h"
#include "SimDesktop/Server/System/ToolInstall.h"

#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace SimDesktop {

namespace {

void writeIfMissing(const std::filesystem::path &path, const std::string &text) {
    // Keeps an edited Info.plist or strings file across starts; a changed default therefore
    // reaches only roots that lack the file.
    if (std::filesystem::exists(path))
        return;
    std::ofstream(path) << text;
}

// The document types a stand-in viewer claims, as CFBundleDocumentTypes.
PlistValue documentTypes(const std::vector<std::string> &extensions) {
    // All extensions share one entry: {"txt", "md"} gives a list of one dictionary that holds
    // both.
    PlistValue::Array list(extensions.begin(), extensions.end());
    return PlistValue::Array{
        PlistValue::Dictionary{{"CFBundleTypeExtensions", list}, {"CFBundleTypeRole", "Viewer"}}};
}

// `name` becomes both CFBundleExecutable and the file name under Contents/MacOS, and the two must
// stay equal for the bundle to be launchable.
void stubBundle(const std::filesystem::path &app, const std::string &identifier, const std::string &name,
                const std::filesystem::path &standIn, const std::string &localizedName = {},
                const std::vector<std::string> &documents = {}) {
    FileUtil::createDirectories(app / "Contents" / "MacOS");
    FileUtil::createDirectories(app / "Contents" / "Resources");
    PlistValue::Dictionary info = {
        {"CFBundleIdentifier", identifier}, {"CFBundleName", name},
        {"CFBundleExecutable", name},       {"CFBundleIconFile", "AppIcon"},
        {"CFBundlePackageType", "APPL"},    {"CFBundleShortVersionString", "15.0"},
        {"CFBundleVersion", "1"},
    };
    // Without document types the key is left out entirely, so the bundle claims no files.
    if (!documents.empty())
        info["CFBundleDocumentTypes"] = documentTypes(documents);
    writeIfMissing(app / "Contents" / "Info.plist", PlistValue(info).toXml());
    // The localized name goes into a strings file for zh-Hans only; Info.plist keeps the plain
    // one, so Finder is "访达" in that language and "Finder" otherwise.
    if (!localizedName.empty()) {
        FileUtil::createDirectories(app / "Contents" / "Resources" / "zh-Hans.lproj");
        writeIfMissing(app / "Contents" / "Resources" / "zh-Hans.lproj" / "InfoPlist.strings",
                       "\"CFBundleDisplayName\" = \"" + localizedName + "\";\n\"CFBundleName\" = \"" +
                           localizedName + "\";\n");
    }
    if (!standIn.empty() && std::filesystem::exists(standIn))
        FileUtil::linkOrCopy(standIn, app / "Contents" / "MacOS" / name);
}

} // namespace

// `materialise` places the Finder stub through this function too, so the path is defined once.
std::filesystem::path RootLayout::finderBundle(const std::filesystem::path &root) {
    return root / "System" / "Library" / "CoreServices" / "Finder.app";
}

void RootLayout::materialise(const std::filesystem::path &root, const std::string &userName,
                             const std::filesystem::path &standIn, bool fixtureApplications) {
    FileUtil::createDirectories(root / "Applications");
    FileUtil::createDirectories(root / "Library" / "Preferences");
    FileUtil::createDirectories(root / "usr" / "bin");
    FileUtil::createDirectories(root / "usr" / "sbin");
    FileUtil::createDirectories(root / "Users" / userName / "Library" / "Application Support");
    FileUtil::createDirectories(root / "Users" / userName / "Library" / "Preferences");
    // The mode applies to the last folder of the path, and is set again even when that folder
    // already exists. The parents created on the way get the default mode.
    FileUtil::createDirectories(root / "private" / "tmp" / userName, 0700);
    FileUtil::createDirectories(root / "private" / "var" / "log", 0700);
    FileUtil::createDirectories(root / "private" / "var" / "log" / "apps", 0700);
    // The identifiers are spelled out because they do not follow from the names: Calendar is
    // "com.apple.iCal", and the letter case varies.
    const struct {
        const char *name;
        const char *identifier;
        const char *localized;
    } stubs[] = {
        {"Notes", "com.apple.Notes", "备忘录"},
        {"Mail", "com.apple.mail", "邮件"},
        {"Music", "com.apple.Music", "音乐"},
        {"Calendar", "com.apple.iCal", "日历"},
        {"Maps", "com.apple.Maps", "地图"},
        {"Preview", "com.apple.Preview", "预览"},
        {"Reminders", "com.apple.reminders", "提醒事项"},
    };
    // Ordinary documents open as on the system: images and PDF in Preview, text in TextEdit.
    const std::vector<std::string> previewTypes = {"pdf",  "png", "jpg",  "jpeg", "gif",
                                                   "tiff", "tif", "heic", "bmp"};
    // Only Preview claims documents in this loop; TextEdit does so in its own call below, with
    // extensions that do not overlap Preview's.
    for (const auto &s : stubs)
        stubBundle(root / "System" / "Applications" / (std::string(s.name) + ".app"), s.identifier, s.name,
                   standIn, s.localized,
                   std::string(s.name) == "Preview" ? previewTypes : std::vector<std::string>{});
    stubBundle(root / "System" / "Applications" / "TextEdit.app", "com.apple.TextEdit", "TextEdit", standIn,
               "文本编辑", {"txt", "text", "rtf", "md", "log", "csv", "json", "xml", "html"});
    stubBundle(root / "System" / "Applications" / "Utilities" / "Terminal.app", "com.apple.Terminal",
               "Terminal", standIn, "终端");
    stubBundle(finderBundle(root), "com.apple.finder", "Finder", standIn, "访达");
    stubBundle(root / "System" / "Applications" / "System Settings.app", "com.apple.systempreferences",
               "System Settings", standIn, "系统设置");
    // Comes last, when usr/bin and usr/sbin exist.
    ToolInstall::install(root, fixtureApplications);
}

} // namespace SimDesktop
