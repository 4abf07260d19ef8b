#pragma once

#include <cstddef>
#include <cstdint>

namespace SimDesktop::UpdateTools {

// What one extraction may write. An update is a bundle of a few thousand files and some hundred
// megabytes; each limit is an order of magnitude above that and far below what would fill a disk
// or the checker's memory. All are checked before anything is written.
struct ArchiveBudget {
    std::uint64_t maxTotalBytes = std::uint64_t{2} << 30; // the sizes the entries declare, added up
    std::uint64_t maxEntries = 100'000;  // files, folders and symlinks, implied folders included
    std::uint64_t maxExpansion = 1'000;  // total bytes per byte of archive
    std::size_t maxNameBytes = 1'024;    // an entry's name as stored
    std::size_t maxDepth = 64;           // components of a name
    std::size_t maxComponentBytes = 255; // what a file system takes as one name
};

} // namespace SimDesktop::UpdateTools
