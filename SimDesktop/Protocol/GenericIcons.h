#pragma once

#include <string_view>

namespace SimDesktop {

// The PNG of the generic "application", "folder" or (any other kind) "document" icon: what the
// desktop shows for a file without an icon of its own.
std::string_view genericIconPng(std::string_view kind);

} // namespace SimDesktop
