// libFuzzer entry: the first pass of an extraction must refuse any archive it does not accept
// with Ditto::Failure, and never crash, hang or take memory beyond its budget. An input that
// starts with "PK" is taken as the archive itself; any other input describes entries (kind,
// mode, flags, method, declared size, name, data) that the test archive writer lays out, so the
// fuzzer reaches the name, kind and size rules without first having to forge a valid ZIP.
#include "ZipWriter.h"

#include "SimDesktop/UpdateTools/ArchiveCheck.h"
#include "SimDesktop/UpdateTools/Ditto.h"
#include "SimDesktop/UpdateTools/Utf8Locale.h"
#include "SimDesktop/UpdateTools/ZipReading.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <sys/stat.h>

namespace {

using SimDesktopTools::ZipEntry;

ZipEntry nextEntry(FuzzedDataProvider &input) {
    static constexpr unsigned kinds[] = {S_IFREG, S_IFDIR, S_IFLNK, S_IFCHR, S_IFBLK, S_IFIFO, S_IFSOCK};
    static constexpr std::uint16_t methods[] = {0, 8, 12, 99};
    ZipEntry entry;
    entry.mode = input.PickValueInArray(kinds) | (input.ConsumeIntegral<unsigned>() & 07777);
    entry.utf8 = input.ConsumeBool();
    entry.encrypted = input.ConsumeProbability<float>() < 0.05f;
    entry.method = input.PickValueInArray(methods);
    if (input.ConsumeBool())
        entry.declaredSize = input.ConsumeIntegral<std::uint32_t>();
    entry.name = input.ConsumeRandomLengthString(1200);
    entry.data = input.ConsumeRandomLengthString(512);
    return entry;
}

std::string archiveFrom(std::string_view bytes) {
    if (bytes.substr(0, 2) == "PK")
        return std::string(bytes);
    FuzzedDataProvider input(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    std::vector<ZipEntry> entries;
    while (input.remaining_bytes() > 0)
        entries.push_back(nextEntry(input));
    return SimDesktopTools::zipBytes(entries);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace SimDesktop::UpdateTools;
    // Small enough that the fuzzer meets every limit; the name rules keep the tool's values.
    ArchiveBudget budget;
    budget.maxTotalBytes = 64 * 1024;
    budget.maxEntries = 48;
    const std::string archive = archiveFrom(std::string_view(reinterpret_cast<const char *>(data), size));
    try {
        const Utf8Locale utf8;
        const auto reader = ZipReading::open(std::string_view(archive));
        ArchiveCheck::check(reader.get(), archive.size(), budget);
    } catch (const Ditto::Failure &) {
    }
    return 0;
}
