/*
 * Opens ZIP archives from a file or from memory and reads their entries through libarchive,
 * turning its error codes into `Ditto` failures. A caller opens a reader, advances it entry by
 * entry, and passes the data on with `copyData` before moving to the next.
 */
#include "SimDesktop/UpdateTools/ZipReading.h"

#include "SimDesktop/UpdateTools/Ditto.h"

namespace SimDesktop::UpdateTools::ZipReading {

namespace {

Reader newReader() {
    Reader reader(archive_read_new());
    archive_read_support_format_zip_seekable(reader.get());
    return reader;
}

} // namespace

Reader open(const std::filesystem::path &zip) {
    Reader reader = newReader();
    if (archive_read_open_filename(reader.get(), zip.c_str(), 64 * 1024) != ARCHIVE_OK)
        throw Ditto::Failure("ditto: " + zip.string() + ": " + error(reader.get()));
    return reader;
}

Reader open(std::string_view bytes) {
    Reader reader = newReader();
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
        throw Ditto::Failure("ditto: " + error(reader.get()));
    return reader;
}

// libarchive gives null when it has recorded no message, and a `std::string` must not be built
// from null.
std::string error(archive *a) {
    const char *text = archive_error_string(a);
    return text ? text : "unknown archive error";
}

std::string entryName(archive_entry *entry) {
    const char *name = archive_entry_pathname(entry);
    if (!name)
        throw Ditto::Failure("ditto: an entry name cannot be read");
    return name;
}

unsigned entryType(archive_entry *entry) {
    return archive_entry_hardlink(entry) ? 0 : archive_entry_filetype(entry);
}

void copyData(archive *from, archive *to, std::string_view name, std::uint64_t declaredSize) {
    const void *block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int status;
    while ((status = archive_read_data_block(from, &block, &size, &offset)) == ARCHIVE_OK) {
        // The sign is tested before the cast, which would turn a negative offset into a huge
        // number. With 100 bytes declared, a block of 60 at offset 50 would end at 110 and is
        // refused before it is written.
        if (offset < 0 || static_cast<std::uint64_t>(offset) + size > declaredSize)
            Ditto::refuse(name, "holds more than the " + std::to_string(declaredSize) + " bytes it declares");
        if (to && archive_write_data_block(to, block, size, offset) != ARCHIVE_OK)
            Ditto::refuse(name, error(to));
    }
    // Only a proper end of the data counts as success; even a libarchive warning refuses the
    // entry.
    if (status != ARCHIVE_EOF)
        Ditto::refuse(name, error(from));
}

} // namespace SimDesktop::UpdateTools::ZipReading
