#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace LunketCore {

// How every configuration file is read, the document and the older per-feature files alike: under
// one size cap, judged before anything is read, so a huge file costs a look at its size and no more.
namespace SettingsFile {

inline constexpr std::size_t sizeCap = 5'000'000; // bytes of file data, decimal megabytes
inline constexpr const char *tooLargeMessage = "配置文件超过 5 MB。";

// The file's bytes, or nothing when no file is at the path (a link to nothing counts as none: a
// reader of an older file then starts from its defaults and writes nothing of its own there).
// Throws the file system's `Base::Error` when the path cannot be examined (a link loop, a
// forbidden folder) or read, and `ConfigurationError` with `tooLargeMessage` over the cap.
std::optional<std::string> read(const std::filesystem::path &path);

} // namespace SettingsFile

} // namespace LunketCore
