#pragma once

#include <string>

namespace Platform {

enum class FileIconKind { bundle, application, document, folder };

// The image the workspace shows for a file: a bundle's own icon, else a generic application,
// document or folder icon. Never empty: a file without an icon of its own gets the generic one.
struct FileIcon {
    FileIconKind kind = FileIconKind::document;
    std::string path; // the PNG file the image was read from; empty when it came from elsewhere
    std::string png;  // the encoded image

    bool operator==(const FileIcon &) const = default;
};

} // namespace Platform
