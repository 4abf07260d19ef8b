#pragma once

#include "SimDesktop/UpdateTools/ArchiveBudget.h"

#include <archive.h>

#include <cstdint>
#include <string>
#include <vector>

namespace SimDesktop::UpdateTools {

// The first pass of an extraction: everything that can be known without writing, so that a
// refused archive leaves the destination as it was.
namespace ArchiveCheck {

struct CheckedEntry {
    std::string path;   // below the destination, normalised
    unsigned type;      // AE_IFREG, AE_IFDIR or AE_IFLNK
    std::uint64_t size; // declared; the second pass writes no more
};

// Reads every entry of a freshly opened reader: names and kinds (`EntryTree`), encryption, the
// budget of `archiveBytes` (the archive's own size) and every file's data, decompressed and
// dropped, so an unknown method, a bad checksum or a size that lies is refused here too.
// Names flagged UTF-8 need a `Utf8Locale` around the call. Throws `Ditto::Failure`.
std::vector<CheckedEntry> check(archive *reader, std::uint64_t archiveBytes, const ArchiveBudget &budget);

} // namespace ArchiveCheck

} // namespace SimDesktop::UpdateTools
