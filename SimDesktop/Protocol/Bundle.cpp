/*
 * Turns an application folder on disk into a checked Bundle value and answers questions about its
 * names. Opening goes from the folder's extension through a size-limited read and parse of its
 * property list to the copied fields, and optionally ends with a check of the executable. Problems
 * found on that path are reported as std::invalid_argument. The localized name is read from disk
 * on each request, while its fallbacks come from the values kept at opening.
 */
#include "SimDesktop/Protocol/Bundle.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace SimDesktop {

namespace {

// 4 × 1,048,576 = 4,194,304 bytes; a file of exactly this size is still read.
constexpr std::uintmax_t MaxPlistBytes = 4u << 20;

std::string readSmallFile(const std::filesystem::path &path) {
    // The error_code overload keeps a failed size query from throwing filesystem_error, which the
    // std::invalid_argument handlers in open and localizedName would not catch.
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec)
        throw std::invalid_argument("cannot read " + path.filename().string() + ": " + ec.message());
    if (size > MaxPlistBytes)
        throw std::invalid_argument(path.filename().string() + " is too large");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::invalid_argument("cannot read " + path.filename().string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The system's file names compare without case, so "X.APP" is a bundle as much as "X.app".
bool hasAppExtension(const std::filesystem::path &folder) {
    std::string extension = folder.extension().string();
    for (char &c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".app";
}

} // namespace

Bundle Bundle::open(const std::filesystem::path &path, bool requireExecutable) {
    std::filesystem::path folder = path;
    // A trailing slash leaves the last component empty: "/Apps/X.app/" becomes "/Apps/X.app", so
    // the extension test and the name's stem see the folder.
    if (folder.filename().empty())
        folder = folder.parent_path();
    if (!hasAppExtension(folder) || !std::filesystem::is_directory(folder))
        throw std::invalid_argument("not an application bundle: " + folder.string());
    Bundle b;
    b.path = folder;
    try {
        b.info = PlistValue::parse(readSmallFile(b.infoPlistPath()));
    } catch (const std::invalid_argument &e) {
        throw std::invalid_argument(std::string("Info.plist unreadable: ") + e.what());
    }
    if (!b.info.is<PlistValue::Dictionary>())
        throw std::invalid_argument("Info.plist is not a dictionary");
    // A missing identifier or executable name becomes an empty string; only an empty executable
    // name is refused, and only when requireExecutable is set.
    b.identifier = b.info.string("CFBundleIdentifier").value_or("");
    b.executableName = b.info.string("CFBundleExecutable").value_or("");
    b.name = b.info.string("CFBundleName").value_or(folder.stem().string());
    // The flag may be a boolean, an integer (nonzero is true) or one of three exactly spelled
    // strings; an absent key or another type leaves it false.
    if (const PlistValue *ui = b.info.find("LSUIElement")) {
        if (const bool *flag = ui->get<bool>())
            b.uiElement = *flag;
        else if (const auto *n = ui->get<std::int64_t>())
            b.uiElement = *n != 0;
        else if (const auto *s = ui->get<std::string>())
            b.uiElement = *s == "1" || *s == "YES" || *s == "true";
    }
    if (requireExecutable) {
        // A slash in the name could lead the executable path out of Contents/MacOS.
        if (b.executableName.empty() || b.executableName.find('/') != std::string::npos)
            throw std::invalid_argument("Info.plist names no executable");
        // Directories can pass the X_OK test too, hence the second test for a regular file.
        if (::access(b.executablePath().c_str(), X_OK) != 0 ||
            !std::filesystem::is_regular_file(b.executablePath()))
            throw std::invalid_argument("executable missing: Contents/MacOS/" + b.executableName);
    }
    return b;
}

std::string Bundle::localizedName(const std::string &language) const {
    // For "de-AT" this tries "de-AT", then "de". Without a hyphen, find returns npos, so both
    // entries are the same language.
    for (const std::string &lang : {language, language.substr(0, language.find('-'))}) {
        if (lang.empty())
            continue;
        auto strings = path / "Contents" / "Resources" / (lang + ".lproj") / "InfoPlist.strings";
        std::error_code ec;
        if (!std::filesystem::exists(strings, ec))
            continue;
        // A localized file that cannot be read or parsed counts as absent: the search goes on to
        // the next language and then to Info.plist.
        try {
            PlistValue v = PlistValue::parse(readSmallFile(strings));
            if (auto name = v.string("CFBundleDisplayName"))
                return *name;
            if (auto name = v.string("CFBundleName"))
                return *name;
        } catch (const std::invalid_argument &) {
        }
    }
    if (auto name = info.string("CFBundleDisplayName"))
        return *name;
    return name;
}

// Compares path components only and never touches the disk: "/A/X.app/Contents/MacOS/x" gives
// "/A/X.app".
std::optional<std::filesystem::path> Bundle::enclosingBundle(const std::filesystem::path &executable) {
    std::filesystem::path macos = executable.parent_path();
    std::filesystem::path contents = macos.parent_path();
    std::filesystem::path app = contents.parent_path();
    if (macos.filename() == "MacOS" && contents.filename() == "Contents" && app.extension() == ".app")
        return app;
    return std::nullopt;
}

} // namespace SimDesktop
