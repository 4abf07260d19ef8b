#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace SimDesktop::UpdateTools {

// libarchive's seekable ZIP reader as both passes of an extraction use it.
namespace ZipReading {

struct ReaderDeleter {
    void operator()(archive *a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;

// Reads through the central directory, the archive's authoritative list: reading local headers
// as a stream could see other names than another unzipper would. Throws `Ditto::Failure`.
Reader open(const std::filesystem::path &zip);
Reader open(std::string_view bytes); // the bytes must outlive the reader

std::string error(archive *a);

// The entry's name; names flagged UTF-8 read as UTF-8 only inside a `Utf8Locale`.
std::string entryName(archive_entry *entry);
// AE_IFREG, AE_IFDIR, AE_IFLNK, another file type, or 0 for a hard link (it could point at
// anything already on disk).
unsigned entryType(archive_entry *entry);

// Passes the current entry's data to `to` (nowhere when null), refusing more bytes than the
// entry declared: a size that lies is caught before it fills the disk.
void copyData(archive *from, archive *to, std::string_view name, std::uint64_t declaredSize);

} // namespace ZipReading

} // namespace SimDesktop::UpdateTools
