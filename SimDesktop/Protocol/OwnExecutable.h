#pragma once

#include <filesystem>

namespace SimDesktop {

// This process's executable file, links resolved; empty when it cannot be read. The programs of
// the desktop find their siblings beside it.
std::filesystem::path ownExecutable();
// The folder holding it; empty when unknown.
std::filesystem::path selfDirectory();

} // namespace SimDesktop
