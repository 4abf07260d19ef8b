#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace SimDesktop::UpdateTools {

// The lexical rules an archive entry must follow before anything is written. A path is a list
// of components below the extraction folder; "." and empty components are dropped.
namespace ArchivePath {

using Components = std::vector<std::string>;

// Null for an absolute path, a ".." component or a path with no component.
std::optional<Components> split(std::string_view entryName);

// Whether a symlink at `link` with `target` stays inside the extraction folder: the target is
// relative, its ".." components come first only, and they never climb above the folder. A ".."
// after a name could step out through a symlinked folder, so it is refused outright.
bool symlinkStaysInside(const Components &link, std::string_view target);

std::string join(const Components &components);

} // namespace ArchivePath

} // namespace SimDesktop::UpdateTools
