#pragma once

#include "SimDesktop/Protocol/Bundle.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>

namespace SimDesktop {

// What the workspace shows for a file: a bundle's own icon, else a generic application, document or
// folder icon. The generic ones live in the root's CoreTypes.bundle (written when missing), so every
// answer names a PNG file a client can read.
class Icons {
public:
    explicit Icons(std::filesystem::path root) : root_(std::move(root)) {}

    // {kind: "bundle"|"application"|"document"|"folder", path}. A path that does not exist is a
    // document, as the real workspace answers.
    nlohmann::json forFile(std::filesystem::path path) const;
    // The PNG named by CFBundleIconFile in Contents/Resources ("AppIcon", "AppIcon.png" or
    // "AppIcon.icns" all mean AppIcon.png); none when it is missing or names another folder.
    static std::optional<std::filesystem::path> bundleIcon(const Bundle &bundle);

private:
    std::filesystem::path generic(const char *kind) const;

    std::filesystem::path root_;
};

} // namespace SimDesktop
