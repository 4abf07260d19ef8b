#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace SimDesktopTools {

// One entry of a hand-built ZIP archive, stated exactly as a hostile archive would hold it: the
// name as raw bytes, the mode with its file type, header flags and sizes that need not be true.
struct ZipEntry {
    std::string name{};
    std::string data{};                          // a file's bytes (as stored), a symlink's target
    unsigned mode = 0100644;                     // st_mode: file type and permission bits
    bool utf8 = false;                           // the "name is UTF-8" flag
    bool encrypted = false;                      // the "encrypted" flag; the data stays as given
    std::uint16_t method = 0;                    // stored unless given
    std::optional<std::uint32_t> declaredSize{}; // the uncompressed size claimed; the data's size by default

    static ZipEntry file(std::string name, std::string data, unsigned perm = 0644);
    static ZipEntry folder(std::string name, unsigned perm = 0755);
    static ZipEntry symlink(std::string name, std::string target);
};

// The archive's bytes: local headers and data in order, then the central directory. Entries are
// never compressed, so every size and flag is the test's choice.
std::string zipBytes(const std::vector<ZipEntry> &entries);
void writeZip(const std::filesystem::path &zip, const std::vector<ZipEntry> &entries);

// A folder on disk as entries in name order, below `prefix` (which is itself an entry when not
// empty): files with their modes, folders, symlinks.
std::vector<ZipEntry> zipEntriesOf(const std::filesystem::path &folder, const std::string &prefix);

} // namespace SimDesktopTools
