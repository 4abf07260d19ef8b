/*
 * Builds ZIP archives in memory, field by field, so that tests decide modes, flags, method and
 * declared size themselves. Entries come from the ZipEntry factories or from a walk over a real
 * folder. zipBytes then writes the local headers with their data, the central directory and the
 * end record, in that order. Data goes in exactly as given, whatever method the entry names.
 */
#include "ZipWriter.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace SimDesktopTools {

namespace {

namespace fs = std::filesystem;

std::uint32_t crc32(const std::string &bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        // The subtraction turns the low bit into a mask: 1 gives 0xFFFFFFFF and the polynomial is
        // applied, 0 gives 0 and the value is only shifted.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

class LittleEndian {
public:
    LittleEndian &u16(unsigned value) { return put(value, 2); }
    LittleEndian &u32(std::uint64_t value) { return put(value, 4); }
    LittleEndian &bytes(const std::string &text) {
        out_ += text;
        return *this;
    }
    std::string &text() { return out_; }

private:
    // Emits the lowest byte first, so 0x04034b50 becomes 50 4b 03 04. Bits beyond size bytes are
    // dropped silently, which limits sizes and offsets to 32 bits.
    LittleEndian &put(std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            out_ += static_cast<char>((value >> (8 * i)) & 0xFF);
        return *this;
    }
    std::string out_;
};

// The fields a local header and its central directory record share, from "version needed" on.
void commonFields(LittleEndian &out, const ZipEntry &entry) {
    const unsigned flags = (entry.encrypted ? 0x0001u : 0u) | (entry.utf8 ? 0x0800u : 0u);
    out.u16(20).u16(flags).u16(entry.method).u16(0).u16(0x21); // 1980-01-01 00:00
    out.u32(crc32(entry.data)).u32(entry.data.size());
    // declaredSize lets an entry claim an uncompressed size that differs from its data; the size
    // written just before remains the real one.
    out.u32(entry.declaredSize.value_or(static_cast<std::uint32_t>(entry.data.size())));
    out.u16(entry.name.size()).u16(0);
}

} // namespace

ZipEntry ZipEntry::file(std::string name, std::string data, unsigned perm) {
    return {std::move(name), std::move(data), S_IFREG | perm};
}

ZipEntry ZipEntry::folder(std::string name, unsigned perm) {
    // ZIP marks a folder by a trailing slash in its name, added here unless already present.
    if (name.empty() || name.back() != '/')
        name += '/';
    return {std::move(name), {}, S_IFDIR | perm};
}

ZipEntry ZipEntry::symlink(std::string name, std::string target) {
    // The link's target is stored as the entry's data.
    return {std::move(name), std::move(target), S_IFLNK | 0755};
}

std::string zipBytes(const std::vector<ZipEntry> &entries) {
    LittleEndian local, central;
    for (const auto &entry : entries) {
        // Taken before the header is appended, since the central record must point at the start of
        // this entry.
        const std::size_t offset = local.text().size();
        local.u32(0x04034b50);
        commonFields(local, entry);
        local.bytes(entry.name).bytes(entry.data);

        central.u32(0x02014b50).u16((3 << 8) | 20); // made on Unix: the mode is in the high bits
        commonFields(central, entry);
        const bool isFolder = S_ISDIR(entry.mode);
        // The high half carries the Unix mode with its type bits, so a 0644 file gives 0x81A40000;
        // 0x10 is the DOS directory flag.
        central.u16(0).u16(0).u16(0).u32((std::uint64_t{entry.mode} << 16) | (isFolder ? 0x10 : 0));
        central.u32(offset).bytes(entry.name);
    }
    LittleEndian end;
    // Readers walk the central directory up to this record; the count only needs its low bits.
    end.u32(0x06054b50).u16(0).u16(0).u16(entries.size() & 0xFFFF).u16(entries.size() & 0xFFFF);
    end.u32(central.text().size()).u32(local.text().size()).u16(0);
    return local.text() + central.text() + end.text();
}

void writeZip(const fs::path &zip, const std::vector<ZipEntry> &entries) {
    std::ofstream(zip, std::ios::binary | std::ios::trunc) << zipBytes(entries);
}

std::vector<ZipEntry> zipEntriesOf(const fs::path &folder, const std::string &prefix) {
    std::vector<fs::path> members;
    for (const auto &item : fs::recursive_directory_iterator(folder))
        members.push_back(item.path());
    // Directory iteration has no fixed order. Sorting makes the archive reproducible and puts each
    // folder before its contents.
    std::sort(members.begin(), members.end());
    std::vector<ZipEntry> entries;
    if (!prefix.empty())
        entries.push_back(ZipEntry::folder(prefix));
    const std::string base = prefix.empty() ? "" : prefix + "/";
    for (const auto &member : members) {
        const std::string name = base + member.lexically_relative(folder).generic_string();
        // Does not follow links, so a link to a folder, such as Versions/Current, is stored as a
        // link and not as a folder.
        const auto status = fs::symlink_status(member);
        const auto perm = static_cast<unsigned>(status.permissions() & fs::perms::mask);
        if (fs::is_symlink(status))
            entries.push_back(ZipEntry::symlink(name, fs::read_symlink(member).string()));
        else if (fs::is_directory(status))
            entries.push_back(ZipEntry::folder(name, perm));
        else {
            std::ifstream in(member, std::ios::binary);
            entries.push_back(ZipEntry::file(name, {std::istreambuf_iterator<char>(in), {}}, perm));
        }
    }
    return entries;
}

} // namespace SimDesktopTools
