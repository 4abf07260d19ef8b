/*
 * Walks an archive once, header by header, and returns the entries an extraction may write,
 * throwing at the first one that breaks a rule. Names share one tree, declared sizes share one
 * running total, and file data is read through without a destination. The reader is used up by
 * this, so a second pass needs a new one.
 */
#include "SimDesktop/UpdateTools/ArchiveCheck.h"

#include "SimDesktop/UpdateTools/Ditto.h"
#include "SimDesktop/UpdateTools/EntryTree.h"
#include "SimDesktop/UpdateTools/ZipReading.h"

namespace SimDesktop::UpdateTools::ArchiveCheck {

namespace {

// total > archiveBytes * ratio, without overflow.
bool expandsTooMuch(std::uint64_t total, std::uint64_t archiveBytes, std::uint64_t ratio) {
    if (archiveBytes == 0)
        return total > 0;
    // With 10 archive bytes and a ratio of 1000, a total of 10000 divides to 1000 with no
    // remainder and passes, while 10001 leaves 1 and is too much.
    const std::uint64_t times = total / archiveBytes;
    return times > ratio || (times == ratio && total % archiveBytes != 0);
}

std::uint64_t declaredSize(archive_entry *entry, const std::string &name) {
    if (!archive_entry_size_is_set(entry))
        return 0; // an empty file whose sizes follow its data
    if (archive_entry_size(entry) < 0)
        Ditto::refuse(name, "refusing an entry of negative size");
    return static_cast<std::uint64_t>(archive_entry_size(entry));
}

} // namespace

std::vector<CheckedEntry> check(archive *reader, std::uint64_t archiveBytes, const ArchiveBudget &budget) {
    std::vector<CheckedEntry> entries;
    EntryTree tree(budget);
    std::uint64_t total = 0;
    archive_entry *entry = nullptr;
    int status;
    while ((status = archive_read_next_header(reader, &entry)) == ARCHIVE_OK) {
        const std::string name = ZipReading::entryName(entry);
        const unsigned type = ZipReading::entryType(entry);
        std::string path = tree.add(name, type, archive_entry_symlink(entry));
        if (archive_entry_is_encrypted(entry))
            Ditto::refuse(name, "refusing an encrypted entry");
        const std::uint64_t size = declaredSize(entry, name);
        // Tested after each addition, so under the default budget the total is at most 2 GiB
        // before the next size, which is below 2^63, and cannot wrap.
        total += size;
        if (total > budget.maxTotalBytes)
            Ditto::refuse(name, "the archive expands to more than " + std::to_string(budget.maxTotalBytes) +
                                    " bytes");
        if (expandsTooMuch(total, archiveBytes, budget.maxExpansion))
            Ditto::refuse(name, "the archive expands to more than " + std::to_string(budget.maxExpansion) +
                                    " times its size");
        if (type == AE_IFREG)
            ZipReading::copyData(reader, nullptr, name, size);
        entries.push_back({std::move(path), type, size});
    }
    // The loop also stops on a warning, which is refused like an error.
    if (status != ARCHIVE_EOF)
        throw Ditto::Failure("ditto: " + ZipReading::error(reader));
    return entries;
}

} // namespace SimDesktop::UpdateTools::ArchiveCheck
