/*
 * Chooses the PNG that stands for a file, trying a bundle's own icon first and a generic one after
 * that. The generic images are created on first need under the root and reused from then on, so
 * asking for an icon can write to disk.
 */
#include "SimDesktop/Server/Model/Icons.h"

#include "SimDesktop/Protocol/GenericIcons.h"
#include "SimDesktop/Server/System/FileUtil.h"

namespace SimDesktop {

std::optional<std::filesystem::path> Icons::bundleIcon(const Bundle &bundle) {
    auto name = bundle.info.string("CFBundleIconFile");
    // The name must be a single path component, so that the result stays inside Resources.
    if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." || *name == "..")
        return std::nullopt;
    // Only these two extensions are dropped: "Icon.icns" gives "Icon.png", while "Icon.v2" keeps
    // its dot and gives "Icon.v2.png".
    std::filesystem::path file(*name);
    if (file.extension() == ".icns" || file.extension() == ".png")
        file.replace_extension();
    auto png = bundle.path / "Contents" / "Resources" / (file.string() + ".png");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(png, ec))
        return std::nullopt;
    return png;
}

nlohmann::json Icons::forFile(std::filesystem::path path) const {
    if (!path.has_filename()) // "X.app/"
        path = path.parent_path();
    std::error_code ec;
    // The error_code form returns false for a missing path instead of throwing, which leads to the
    // document icon. A plain file named .app ends there too.
    const bool folder = std::filesystem::is_directory(path, ec);
    if (folder && path.extension() == ".app") {
        try {
            if (auto icon = bundleIcon(Bundle::open(path, false)))
                return {{"kind", "bundle"}, {"path", icon->string()}};
        } catch (const std::invalid_argument &) {
            // An unreadable bundle still looks like an application.
        }
        return {{"kind", "application"}, {"path", generic("application").string()}};
    }
    const char *kind = folder ? "folder" : "document";
    return {{"kind", kind}, {"path", generic(kind).string()}};
}

std::filesystem::path Icons::generic(const char *kind) const {
    const auto folder =
        root_ / "System" / "Library" / "CoreServices" / "CoreTypes.bundle" / "Contents" / "Resources";
    const std::string_view k = kind;
    const auto file = folder / (k == "application" ? "GenericApplicationIcon.png"
                                : k == "folder"    ? "GenericFolderIcon.png"
                                                   : "GenericDocumentIcon.png");
    std::error_code ec;
    // An existing file is left as it is, even if its content differs from the built-in image.
    if (!std::filesystem::is_regular_file(file, ec)) {
        FileUtil::createDirectories(folder);
        FileUtil::writeAtomically(file, genericIconPng(k), 0644);
    }
    return file;
}

} // namespace SimDesktop
