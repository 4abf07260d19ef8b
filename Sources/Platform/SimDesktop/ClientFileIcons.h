#pragma once

#include "Platform/FileIcon.h"

#include <string>

namespace SimDesktop {
class ApplicationsClient;
} // namespace SimDesktop

namespace Platform::Simulated::ClientFileIcons {

// What the workspace shows for the file at `path` (a path of the session's root); without the
// desktop's answer, the generic image of what the file looks like.
FileIcon forFile(SimDesktop::ApplicationsClient &applications, const std::string &path);
// The PNG at `png` (a desktop's answer) as an icon of `kind`; the generic image of that kind
// when there is none or it cannot be read.
FileIcon from(const std::string &png, FileIconKind kind);

} // namespace Platform::Simulated::ClientFileIcons
