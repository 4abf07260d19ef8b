/*
 * Turns a path into an icon by asking the desktop for a PNG and a kind, then reading that PNG.
 * Without an answer the kind is guessed from the file itself, and both routes end in the same
 * loading step. The returned path is filled only when the image bytes came from that path; a
 * generic image carries an empty one.
 */
#include "Platform/SimDesktop/ClientFileIcons.h"

#include "Base/Error.h"
#include "Base/Files.h"
#include "SimDesktop/Client/ApplicationsClient.h"
#include "SimDesktop/Protocol/GenericIcons.h"

#include <filesystem>

namespace Platform::Simulated::ClientFileIcons {

namespace {

// Far above any real icon; a file beyond it is not read into memory.
constexpr std::uint64_t MaxIconBytes = 16 * 1024 * 1024;

FileIconKind kindNamed(const std::string &name) {
    if (name == "bundle")
        return FileIconKind::bundle;
    if (name == "application")
        return FileIconKind::application;
    if (name == "folder")
        return FileIconKind::folder;
    // A name not listed above counts as a document, so an unfamiliar answer still gives an icon.
    return FileIconKind::document;
}

const char *genericName(FileIconKind kind) {
    switch (kind) {
    case FileIconKind::bundle:
    case FileIconKind::application:
        return "application";
    case FileIconKind::folder:
        return "folder";
    case FileIconKind::document:
        break;
    }
    return "document";
}

// What the file looks like without the desktop's answer.
FileIconKind guessKind(const std::filesystem::path &path) {
    std::error_code error;
    if (!std::filesystem::is_directory(path, error))
        return FileIconKind::document;
    // A folder "Notes.app" is an application and a folder "Notes" a folder; a regular file
    // "Notes.app" was already taken for a document above, as was a path that cannot be examined.
    return Base::Files::pathExtension(path.string()) == "app" ? FileIconKind::application
                                                              : FileIconKind::folder;
}

} // namespace

FileIcon forFile(SimDesktop::ApplicationsClient &applications, const std::string &path) {
    try {
        const auto answer = applications.iconForFile(path);
        return from(answer.path, kindNamed(answer.kind));
    } catch (const SimDesktop::ClientError &) {
        return from({}, guessKind(path));
    }
}

FileIcon from(const std::string &png, FileIconKind kind) {
    FileIcon icon{kind, png, {}};
    try {
        if (!png.empty())
            icon.png = Base::Files::readAll(png, MaxIconBytes);
        // An empty file counts as no image and falls through to the generic one.
        if (!icon.png.empty())
            return icon;
    } catch (const Base::Error &) {
        // The named file is gone or unreadable: the generic image of the same kind stands in.
    }
    // Bundles share the application's generic image, so the kind is changed to match what is
    // shown.
    if (icon.kind == FileIconKind::bundle)
        icon.kind = FileIconKind::application;
    icon.path.clear();
    icon.png = std::string(SimDesktop::genericIconPng(genericName(icon.kind)));
    return icon;
}

} // namespace Platform::Simulated::ClientFileIcons
