#include "ToolProcess.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace SimDesktopTools {
namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string name;
    std::string content;     // a file's bytes
    std::string symlinkTo{}; // non-empty: a symlink
    bool folder = false;
    mode_t device = 0; // AE_IFCHR or AE_IFBLK: a device, which the zip writer itself refuses
};

std::uint32_t littleEndian(const std::string &bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Gives the entry `name` the file type `type` in the Unix mode the central directory keeps for it
// (the high half of its external attributes), which is where an unzipper reads the type from.
void setUnixType(const fs::path &zip, const std::string &name, mode_t type) {
    std::string bytes = readFile(zip);
    const std::size_t end = bytes.rfind(std::string("PK\5\6", 4));
    ASSERT_NE(end, std::string::npos);
    std::size_t at = littleEndian(bytes, end + 16, 4);
    for (std::uint32_t i = 0, count = littleEndian(bytes, end + 10, 2); i < count; ++i) {
        const std::size_t nameLength = littleEndian(bytes, at + 28, 2);
        if (bytes.compare(at + 46, nameLength, name) == 0) {
            const std::uint32_t attributes = (type | 0644) << 16 | (littleEndian(bytes, at + 38, 4) & 0xFFFF);
            for (std::size_t k = 0; k < 4; ++k)
                bytes[at + 38 + k] = static_cast<char>(attributes >> (8 * k) & 0xFF);
        }
        at += 46 + nameLength + littleEndian(bytes, at + 30, 2) + littleEndian(bytes, at + 32, 2);
    }
    writeFile(zip, bytes);
}

// Writes the entries exactly as given, however hostile.
void writeZip(const fs::path &zip, const std::vector<Entry> &entries) {
    archive *writer = archive_write_new();
    archive_write_set_format_zip(writer);
    ASSERT_EQ(archive_write_open_filename(writer, zip.c_str()), ARCHIVE_OK);
    for (const auto &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        if (!e.symlinkTo.empty()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.symlinkTo.c_str());
            archive_entry_set_perm(entry, 0755);
        } else if (e.folder) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        }
        ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << e.name;
        if (!e.content.empty())
            archive_write_data(writer, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    for (const auto &e : entries)
        if (e.device)
            setUnixType(zip, e.name, e.device);
}

struct HostileArchive {
    const char *what;
    std::vector<Entry> entries;
    const char *reason; // part of the message
};

class DittoRefuses : public testing::TestWithParam<HostileArchive> {};

TEST_P(DittoRefuses, ArchiveAndLeavesDestinationUntouched) {
    TemporaryFolder folder;
    const fs::path zip = folder / "update.zip";
    writeZip(zip, GetParam().entries);
    const fs::path staging = folder / "staging" / "inner";

    const auto result = runTool(SIMDESK_DITTO, {"-x", "-k", zip.string(), staging.string()});

    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(GetParam().reason), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(folder / "staging")) << "nothing may be written for a refused archive";
    EXPECT_FALSE(fs::exists(folder / "evil"));
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, DittoRefuses,
    testing::Values(HostileArchive{"absolute path",
                                   {{"Tavrin.app/Contents/Info.plist", "x"}, {"/tmp/simdesk-evil", "x"}},
                                   "refusing an absolute path"},
                    HostileArchive{"dot-dot component", {{"Tavrin.app/../../../evil", "x"}}, "component"},
                    HostileArchive{"symlink escaping upwards",
                                   {{"Tavrin.app/Contents/link", "", "../../../../evil"}},
                                   "leads out of the destination"},
                    HostileArchive{"absolute symlink",
                                   {{"Tavrin.app/Contents/link", "", "/etc/passwd"}},
                                   "leads out of the destination"},
                    HostileArchive{"dot-dot after a name in a symlink",
                                   {{"Tavrin.app/link", "", "Contents/../../.."}},
                                   "leads out of the destination"},
                    HostileArchive{"write through a symlink",
                                   {{"Tavrin.app/Contents/", "", "", true},
                                    {"Tavrin.app/Contents/Frameworks", "", "."},
                                    {"Tavrin.app/Contents/Frameworks/payload", "x"}},
                                   "write through the symlink Tavrin.app/Contents/Frameworks"},
                    HostileArchive{
                        "symlink replacing an extracted folder",
                        {{"Tavrin.app/Contents/MacOS/Tavrin", "x"}, {"Tavrin.app/Contents", "", "Other"}},
                        "in place of an earlier"},
                    HostileArchive{"entry below a file",
                                   {{"Tavrin.app/Contents", "x"}, {"Tavrin.app/Contents/Info.plist", "y"}},
                                   "below the file Tavrin.app/Contents"},
                    HostileArchive{"file in place of a folder",
                                   {{"Tavrin.app/Contents/Info.plist", "x"}, {"Tavrin.app/Contents", "y"}},
                                   "in place of an earlier folder"},
                    HostileArchive{"top-level bundle that is a symlink",
                                   {{"Real.app/Contents/Info.plist", "x"}, {"Tavrin.app", "", "Real.app"}},
                                   "top-level bundle that is a symlink"},
                    HostileArchive{"character device",
                                   {{"Tavrin.app/Contents/Info.plist", "x"},
                                    {"Tavrin.app/Contents/tty", "", "", false, AE_IFCHR}},
                                   "not a file, a folder or a symlink"}),
    [](const auto &info) {
        std::string name;
        for (const char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(Ditto, NotAnArchiveIsRefused) {
    TemporaryFolder folder;
    writeFile(folder / "update.zip", "PK\3\4 this is not really a zip");
    const auto result =
        runTool(SIMDESK_DITTO, {"-x", "-k", (folder / "update.zip").string(), (folder / "out").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(fs::exists(folder / "out"));
}

TEST(Ditto, RoundTripKeepsModesSymlinksAndTheParentFolder) {
    TemporaryFolder folder;
    const fs::path app = folder / "src" / "Tavrin.app";
    writeFile(app / "Contents/MacOS/Tavrin", "#!/bin/sh\n", 0755);
    writeFile(app / "Contents/Resources/private.txt", "secret", 0600);
    writeFile(app / "Contents/Frameworks/Kit.framework/Versions/A/Kit", "kit", 0755);
    fs::create_directory_symlink("A", app / "Contents/Frameworks/Kit.framework/Versions/Current");
    fs::create_symlink("Versions/Current/Kit", app / "Contents/Frameworks/Kit.framework/Kit");
    fs::create_directories(app / "Contents/Empty");

    const fs::path zip = folder / "update.zip";
    ASSERT_EQ(
        runTool(SIMDESK_DITTO, {"-c", "-k", "--sequesterRsrc", "--keepParent", app.string(), zip.string()})
            .status,
        0);
    const auto result = runTool(SIMDESK_DITTO, {"-x", "-k", zip.string(), (folder / "staging").string()});
    ASSERT_EQ(result.status, 0) << result.err;

    const fs::path out = folder / "staging" / "Tavrin.app";
    const auto mode = [](const fs::path &p) { return fs::symlink_status(p).permissions() & fs::perms::mask; };
    EXPECT_EQ(mode(out / "Contents/MacOS/Tavrin"), static_cast<fs::perms>(0755));
    EXPECT_EQ(mode(out / "Contents/Resources/private.txt"), static_cast<fs::perms>(0600));
    EXPECT_EQ(readFile(out / "Contents/Resources/private.txt"), "secret");
    EXPECT_EQ(fs::read_symlink(out / "Contents/Frameworks/Kit.framework/Versions/Current"), "A");
    EXPECT_EQ(fs::read_symlink(out / "Contents/Frameworks/Kit.framework/Kit"), "Versions/Current/Kit");
    EXPECT_EQ(readFile(out / "Contents/Frameworks/Kit.framework/Kit"), "kit");
    EXPECT_TRUE(fs::is_directory(out / "Contents/Empty"));
}

TEST(Ditto, SetIdBitsAreNotKept) {
    TemporaryFolder folder;
    writeFile(folder / "src/tool", "x", 04755);
    ASSERT_EQ(
        runTool(SIMDESK_DITTO, {"-c", "-k", (folder / "src").string(), (folder / "a.zip").string()}).status,
        0);
    ASSERT_EQ(
        runTool(SIMDESK_DITTO, {"-x", "-k", (folder / "a.zip").string(), (folder / "out").string()}).status,
        0);
    EXPECT_EQ(fs::status(folder / "out/tool").permissions() & fs::perms::mask, static_cast<fs::perms>(0755));
}

TEST(Ditto, BadArgumentListsGetTheUsage) {
    const std::vector<std::vector<std::string>> cases = {{},
                                                         {"-x"},
                                                         {"-x", "-k", "a.zip"},
                                                         {"-x", "-c", "-k", "a", "b"},
                                                         {"--bogus", "a", "b"},
                                                         {"-x", "-k", "a", "b", "c"},
                                                         {"-x", "a.zip", "dir"},
                                                         {"-q"},
                                                         {"-"}};
    for (const auto &arguments : cases) {
        const auto result = runTool(SIMDESK_DITTO, arguments);
        EXPECT_EQ(result.status, 1) << testing::PrintToString(arguments);
        EXPECT_NE(result.err.find("ditto"), std::string::npos) << result.err;
    }
}

} // namespace
} // namespace SimDesktopTools
