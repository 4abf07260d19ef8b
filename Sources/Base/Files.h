#pragma once

#include "Base/HeldFolder.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Base::Files {

// Writes through a temporary file in the same folder, fsyncs it, renames it over `path` and
// fsyncs the folder. On any failure the old file is untouched and the temporary file removed.
// The new file has `mode` when one is given; otherwise a file it replaces keeps its permissions,
// its owner and group where the process may give them, and its extended attributes (the access ACL
// among them) where the file system lets the process set them; where the ACL cannot be kept, the
// owning group gets no more than the ACL gave it. A new file is made 0644 less the umask. Throws
// `Base::Error` with the system's reason.
void writeAtomically(const std::filesystem::path &path, std::string_view bytes,
                     std::optional<unsigned> mode = std::nullopt);
// As `writeAtomically`, the new file taking what the regular file at `model` has: for a file whose
// former self was set aside under another name before it is written.
void writeAtomicallyLike(const std::filesystem::path &path, std::string_view bytes,
                         const std::filesystem::path &model);
// As `writeAtomically`, the plain name `name` (no "/") in `folder`: the temporary is made there and
// renamed over the name there, and no call follows a link, so nothing is written outside the folder
// held, whatever was put at its path or at the name since it was held. A link at the name is
// replaced; only a regular file there lends the new one its attributes.
void writeAtomically(const HeldFolder &folder, const std::string &name, std::string_view bytes);

// Gives a file a second name by a hard link (no copy, whatever its size), never over anything at `to`
// (a link to nothing included), and syncs the new name's folder. The file keeps its first name, so
// nothing is ever without it. Throws `Base::Error` with the system's reason: from one file system to
// another, or on one without hard links, no second name can be given.
void linkFile(const std::filesystem::path &from, const std::filesystem::path &to);

// Reads a whole regular file. Throws `Base::Error` when it cannot be read or exceeds `maxBytes`
// (checked while reading, so a growing or special file cannot exhaust memory).
std::string readAll(const std::filesystem::path &path, std::uint64_t maxBytes = UINT64_MAX);
// As `readAll`, for a file someone else may have planted: never through a link at its name, and
// refused when another user owns it or others can write it. Throws `Base::Error` with the reason.
std::string readOwn(const std::filesystem::path &path, std::uint64_t maxBytes = UINT64_MAX);

// Whether the regular file at `path` holds exactly `bytes`, compared piece by piece as it is read,
// so that no copy of a large file is made. Throws `Base::Error` when it cannot be read.
bool holds(const std::filesystem::path &path, std::string_view bytes);
// As `holds`, for the plain name `name` in `folder`, never through a link: a link there holds
// nothing (false).
bool holds(const HeldFolder &folder, const std::string &name, std::string_view bytes);

// Copies a regular file to a new path through a temporary file beside it, synced, then moved into
// place only while nothing is at the target (a link to nothing included), which is never replaced.
// A copy cut short (a kill, a power loss) leaves the target absent or whole, never partial; its
// temporary file is what `removeTemporaries` sweeps. A source over `maxBytes` (judged by its size
// before copying, and while copying) is not copied. Throws `Base::Error`.
void copyFile(const std::filesystem::path &from, const std::filesystem::path &to,
              std::uint64_t maxBytes = UINT64_MAX);

// Removes the temporary files that writes of `path` cut short left beside it (by `writeAtomically`
// or `copyFile` of a process that was killed): only files of their exact naming that are this
// user's own regular files with no other name. A temporary that a running writer still holds is
// left alone.
void removeTemporaries(const std::filesystem::path &path);

// Creates the folder and its parents; an existing folder is fine. Throws `Base::Error`.
void createDirectories(const std::filesystem::path &path);

// Absolute, symlinks resolved where they exist, "." and ".." removed; a missing tail is kept
// as written (lexically normalised).
std::filesystem::path standardized(const std::filesystem::path &path);

// The last component's extension without the dot, "" when it has none ("a.app/" -> "app",
// ".app" -> ""), trailing slashes ignored.
std::string pathExtension(std::string_view path);
// The last component, trailing slashes ignored ("/a/b.app/" -> "b.app").
std::string lastPathComponent(std::string_view path);

} // namespace Base::Files
