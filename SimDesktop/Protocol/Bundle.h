#pragma once

#include "SimDesktop/Protocol/SystemValues.h"

#include <filesystem>
#include <optional>
#include <string>

namespace SimDesktop {

// An application bundle on disk: X.app/Contents/{Info.plist, MacOS/<executable>, Resources/}.
struct Bundle {
    std::filesystem::path path; // the X.app folder
    PlistValue info;
    std::string identifier;
    std::string executableName;
    std::string name;       // CFBundleName, else the folder name without ".app"
    bool uiElement = false; // LSUIElement: an accessory app

    std::filesystem::path infoPlistPath() const { return path / "Contents" / "Info.plist"; }
    std::filesystem::path executablePath() const { return path / "Contents" / "MacOS" / executableName; }
    // The localized display name: <lang>.lproj/InfoPlist.strings CFBundleDisplayName, then
    // CFBundleDisplayName, then the name.
    std::string localizedName(const std::string &language) const;

    // Reads a bundle; throws std::invalid_argument with a reason ("not an .app folder",
    // "Info.plist unreadable: …", "no executable") when it cannot be opened.
    static Bundle open(const std::filesystem::path &path, bool requireExecutable = true);
    // The X.app folder enclosing an executable at X.app/Contents/MacOS/<exe>, if any.
    static std::optional<std::filesystem::path> enclosingBundle(const std::filesystem::path &executable);
};

} // namespace SimDesktop
