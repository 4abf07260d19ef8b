#pragma once

#include "SystemValues/PropertyList.h"

#include <optional>
#include <string>

namespace Platform {

// An application bundle as the system reads it: the X.app folder, named as the program names it
// ("/Applications/Tavrin.app"), and its Info.plist.
struct Bundle {
    std::string path;
    SystemValues::PlistValue info; // a dictionary

    std::optional<std::string> identifier() const { return info.string("CFBundleIdentifier"); }
    // "CFBundleVersion", "CFBundleShortVersionString" …; none when absent or not a string.
    std::optional<std::string> infoString(const std::string &key) const { return info.string(key); }
    // "<path>/Contents/MacOS/<CFBundleExecutable>"; none when Info.plist names no executable.
    std::optional<std::string> executablePath() const {
        const auto name = info.string("CFBundleExecutable");
        if (!name || name->empty() || name->find('/') != std::string::npos)
            return std::nullopt;
        return path + "/Contents/MacOS/" + *name;
    }
    std::string resourcesPath() const { return path + "/Contents/Resources"; }
};

} // namespace Platform
