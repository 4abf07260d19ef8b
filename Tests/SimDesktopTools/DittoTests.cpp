/*
 * Runs the ditto tool on archives and folder trees built on the spot, then judges it by exit
 * status, error text and what is left on disk. A table of archives that must be refused comes
 * first, followed by round trips, permission rules, size and count limits, clean-up after a late
 * failure, and bad arguments. Each test works in its own TemporaryFolder, and archives with chosen
 * names, modes and sizes come from writeZip. The budget test calls Ditto::extract in this process
 * instead, passing limits small enough to count by hand.
 */
#include "ZipWriter.h"

#include "SimDesktop/UpdateTools/Ditto.h"
#include "Support/TemporaryFolder.h"
#include "Support/ToolRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace SimDesktopTools {
using namespace TestSupport;
namespace {

namespace fs = std::filesystem;

// The content is one byte on purpose: extraction tests read it back as "x", and the budget test
// relies on it adding just 1 to the byte total.
ZipEntry file(std::string name) {
    return ZipEntry::file(std::move(name), "x");
}

// Copies are joined without a separator, so the caller supplies it: repeat("d/", 3) gives
// "d/d/d/". Zero or a negative count gives an empty string.
std::string repeat(const std::string &text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

// symlink_status looks at the path itself, so a link is not mistaken for its target. The mask is
// 07777, which keeps the set-id and sticky bits in the result: a file left at 04755 does not
// compare equal to 0755.
fs::perms permsOf(const fs::path &path) {
    return fs::symlink_status(path).permissions() & fs::perms::mask;
}

// One row of the refusal table. The order of entries is part of the case, since several rows are
// only wrong because of what an earlier entry claimed.
struct HostileArchive {
    // Also turned into the test's name, so it must stay distinct from the other rows once
    // punctuation and spaces become underscores.
    const char *what;
    std::vector<ZipEntry> entries;
    const char *reason; // part of the message
};

class DittoRefuses : public testing::TestWithParam<HostileArchive> {};

TEST_P(DittoRefuses, ArchiveAndLeavesDestinationUntouched) {
    TemporaryFolder folder;
    const fs::path zip = folder / "update.zip";
    writeZip(zip, GetParam().entries);
    // Two levels that do not exist yet, so the test can tell whether even the parent of the
    // destination was created.
    const fs::path staging = folder / "staging" / "inner";

    const auto result = runTool(SIMDESK_DITTO, {"-x", "-k", zip.string(), staging.string()});

    EXPECT_EQ(result.status, 1);
    // The reason is checked as well as the status, so a row cannot pass because its archive was
    // refused for some unrelated cause.
    EXPECT_NE(result.err.find(GetParam().reason), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(folder / "staging")) << "nothing may be written for a refused archive";
    // This is where the dot-dot row would land: from staging/inner, Tavrin.app/.. is inner, the
    // next .. is staging, the third is the temporary folder, then evil.
    EXPECT_FALSE(fs::exists(folder / "evil"));
}

// Many rows begin with a harmless Info.plist, so extracting entry by entry would leave something
// behind. Sizes are picked to trip the intended limit. The 2 GiB row declares 5 << 29 = 2684354560
// bytes for 3145728 bytes of data, a ratio of about 853, below 1000. The expansion row declares 1
// << 30 bytes for 1024, a ratio of 1048576, while its total stays under 2 GiB. The deep name has 1
// + 64 + 1 = 66 components in 140 bytes; the long one has 11 + 120 * 9 + 1 = 1092 bytes. Mode
// 020644 is a character device.
INSTANTIATE_TEST_SUITE_P(
    Hostile, DittoRefuses,
    testing::Values(
        HostileArchive{"absolute path",
                       {file("Tavrin.app/Contents/Info.plist"), file("/tmp/simdesk-evil")},
                       "refusing an absolute path"},
        HostileArchive{"dot-dot component", {file("Tavrin.app/../../../evil")}, "component"},
        HostileArchive{"symlink escaping upwards",
                       {ZipEntry::symlink("Tavrin.app/Contents/link", "../../../../evil")},
                       "leads out of the destination"},
        HostileArchive{"absolute symlink",
                       {ZipEntry::symlink("Tavrin.app/Contents/link", "/etc/passwd")},
                       "leads out of the destination"},
        HostileArchive{"dot-dot after a name in a symlink",
                       {ZipEntry::symlink("Tavrin.app/link", "Contents/../../..")},
                       "leads out of the destination"},
        HostileArchive{"write through a symlink",
                       {ZipEntry::folder("Tavrin.app/Contents/"),
                        ZipEntry::symlink("Tavrin.app/Contents/Frameworks", "."),
                        file("Tavrin.app/Contents/Frameworks/payload")},
                       "write through the symlink Tavrin.app/Contents/Frameworks"},
        HostileArchive{
            "symlink replacing an extracted folder",
            {file("Tavrin.app/Contents/MacOS/Tavrin"), ZipEntry::symlink("Tavrin.app/Contents", "Other")},
            "in place of an earlier"},
        HostileArchive{"entry below a file",
                       {file("Tavrin.app/Contents"), file("Tavrin.app/Contents/Info.plist")},
                       "below the file Tavrin.app/Contents"},
        HostileArchive{"file in place of a folder",
                       {file("Tavrin.app/Contents/Info.plist"), file("Tavrin.app/Contents")},
                       "in place of an earlier folder"},
        HostileArchive{"top-level bundle that is a symlink",
                       {file("Real.app/Contents/Info.plist"), ZipEntry::symlink("Tavrin.app", "Real.app")},
                       "top-level bundle that is a symlink"},
        HostileArchive{
            "device entry",
            {file("Tavrin.app/Contents/Info.plist"), {.name = "Tavrin.app/Contents/tty", .mode = 020644}},
            "not a file, a folder or a symlink"},
        HostileArchive{"name flagged UTF-8 that is not UTF-8",
                       {file("Tavrin.app/Contents/Info.plist"),
                        {.name = "Tavrin.app/\xff\xfe", .data = "x", .utf8 = true}},
                       "cannot be converted"},
        HostileArchive{
            "name longer than 1024 bytes",
            {file("Tavrin.app/Contents/Info.plist"), file("Tavrin.app/" + repeat("abcdefgh/", 120) + "f")},
            "longer than 1024 bytes"},
        HostileArchive{"name deeper than 64 components",
                       {file("Tavrin.app/Contents/Info.plist"), file("Tavrin.app/" + repeat("d/", 64) + "f")},
                       "deeper than 64"},
        HostileArchive{"component longer than 255 bytes",
                       {file("Tavrin.app/Contents/Info.plist"), file("Tavrin.app/" + std::string(256, 'c'))},
                       "longer than 255 bytes"},
        HostileArchive{"encrypted entry",
                       {file("Tavrin.app/Contents/Info.plist"),
                        {.name = "Tavrin.app/secret", .data = "x", .encrypted = true}},
                       "encrypted"},
        HostileArchive{"unknown compression method",
                       {file("Tavrin.app/Contents/Info.plist"),
                        {.name = "Tavrin.app/packed", .data = "x", .method = 99}},
                       "compression method"},
        HostileArchive{"file larger than it declares",
                       {file("Tavrin.app/Contents/Info.plist"),
                        {.name = "Tavrin.app/big", .data = std::string(4096, 'x'), .declaredSize = 10}},
                       "more than the 10 bytes it declares"},
        HostileArchive{
            "more than 2 GiB in all",
            {file("Tavrin.app/Contents/Info.plist"),
             {.name = "Tavrin.app/big", .data = std::string(3 << 20, 'x'), .declaredSize = 5u << 29}},
            "more than 2147483648 bytes"},
        HostileArchive{"expansion above 1000 to 1",
                       {file("Tavrin.app/Contents/Info.plist"),
                        {.name = "Tavrin.app/big", .data = std::string(1024, 'x'), .declaredSize = 1u << 30}},
                       "more than 1000 times its size"}),
    [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores here and wants unique names.
        // "dot-dot component" becomes dot_dot_component. The cast to unsigned char is needed
        // because isalnum is undefined for negative values.
        std::string name;
        for (const char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(Ditto, NotAnArchiveIsRefused) {
    TemporaryFolder folder;
    // The text starts with the signature of a zip local file header, so recognising the first four
    // bytes is not enough to accept the file.
    writeFile(folder / "update.zip", "PK\3\4 this is not really a zip");
    const auto result =
        runTool(SIMDESK_DITTO, {"-x", "-k", (folder / "update.zip").string(), (folder / "out").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(fs::exists(folder / "out"));
}

TEST(Ditto, RoundTripKeepsModesSymlinksAndTheParentFolder) {
    TemporaryFolder folder;
    // The bundle sits below src so that only its own name, not the path leading to it, is expected
    // back in the staging folder.
    const fs::path app = folder / "src" / "Tavrin.app";
    writeFile(app / "Contents/MacOS/Tavrin", "#!/bin/sh\n", 0755);
    writeFile(app / "Contents/Resources/private.txt", "secret", 0600);
    writeFile(app / "Contents/Frameworks/Kit.framework/Versions/A/Kit", "kit", 0755);
    // Links are relative, as in a real framework: Kit leads to Versions/Current/Kit, and Current
    // leads to A. Both stay inside the bundle, so extraction has to accept them.
    fs::create_directory_symlink("A", app / "Contents/Frameworks/Kit.framework/Versions/Current");
    fs::create_symlink("Versions/Current/Kit", app / "Contents/Frameworks/Kit.framework/Kit");
    // No file lies below this folder, so nothing else in the archive implies it. It survives only
    // if it gets an entry of its own.
    fs::create_directories(app / "Contents/Empty");

    const fs::path zip = folder / "update.zip";
    // --keepParent is what puts Tavrin.app at the top of the archive; the lookup under
    // staging/Tavrin.app below depends on it. An ASSERT is used because nothing after this makes
    // sense without an archive.
    ASSERT_EQ(
        runTool(SIMDESK_DITTO, {"-c", "-k", "--sequesterRsrc", "--keepParent", app.string(), zip.string()})
            .status,
        0);
    const auto result = runTool(SIMDESK_DITTO, {"-x", "-k", zip.string(), (folder / "staging").string()});
    ASSERT_EQ(result.status, 0) << result.err;

    const fs::path out = folder / "staging" / "Tavrin.app";
    EXPECT_EQ(permsOf(out / "Contents/MacOS/Tavrin"), static_cast<fs::perms>(0755));
    EXPECT_EQ(permsOf(out / "Contents/Resources/private.txt"), static_cast<fs::perms>(0600));
    EXPECT_EQ(readFile(out / "Contents/Resources/private.txt"), "secret");
    // read_symlink compares the stored text, which shows that the link came back as a link with
    // its target unchanged, not as a copy of the folder.
    EXPECT_EQ(fs::read_symlink(out / "Contents/Frameworks/Kit.framework/Versions/Current"), "A");
    EXPECT_EQ(fs::read_symlink(out / "Contents/Frameworks/Kit.framework/Kit"), "Versions/Current/Kit");
    // Reading through the path follows both links, so it also proves that they resolve to
    // Versions/A/Kit in the new place.
    EXPECT_EQ(readFile(out / "Contents/Frameworks/Kit.framework/Kit"), "kit");
    EXPECT_TRUE(fs::is_directory(out / "Contents/Empty"));
}

TEST(Ditto, SetIdBitsAreNotKept) {
    TemporaryFolder folder;
    writeFile(folder / "src/tool", "x", 04755);
    // Without --keepParent the contents of src go to the top of the archive, which is why the file
    // is looked for at out/tool and not out/src/tool.
    ASSERT_EQ(
        runTool(SIMDESK_DITTO, {"-c", "-k", (folder / "src").string(), (folder / "a.zip").string()}).status,
        0);
    ASSERT_EQ(
        runTool(SIMDESK_DITTO, {"-x", "-k", (folder / "a.zip").string(), (folder / "out").string()}).status,
        0);
    // The comparison includes the set-id bits, so 04755 must come back as exactly 0755: the
    // set-user-ID bit goes, the rest stays.
    EXPECT_EQ(fs::status(folder / "out/tool").permissions() & fs::perms::mask, static_cast<fs::perms>(0755));
}

TEST(Ditto, GroupAndOtherWriteBitsAreDropped) {
    TemporaryFolder folder;
    // writeZip sets these modes in the archive directly, so the result depends on what extraction
    // does and not on what the tool would store when creating.
    writeZip(folder / "a.zip",
             {ZipEntry::folder("open", 0777), ZipEntry::file("open/tool", "x", 0777),
              ZipEntry::file("open/notes", "x", 0666), ZipEntry::file("open/setid", "x", 06775),
              ZipEntry::file("open/mine", "x", 0600)});
    const auto result =
        runTool(SIMDESK_DITTO, {"-x", "-k", (folder / "a.zip").string(), (folder / "out").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    // Expected modes lose 022 and the set-id bits: 0777 becomes 0755, 0666 becomes 0644, and 06775
    // first loses 06000 and then becomes 0755. The 0600 file shows that modes are narrowed, not
    // replaced by a fixed default.
    const std::pair<const char *, unsigned> expected[] = {
        {"open", 0755}, {"open/tool", 0755}, {"open/notes", 0644}, {"open/setid", 0755}, {"open/mine", 0600}};
    for (const auto &[name, perm] : expected)
        EXPECT_EQ(permsOf(folder / "out" / name), static_cast<fs::perms>(perm)) << name;
}

TEST(Ditto, LongestAndDeepestNamesAllowedAreExtracted) {
    TemporaryFolder folder;
    // 63 folders and one file reach the depth limit exactly; the refusal table holds the names
    // that go past it.
    const std::string deepest = repeat("d/", 63) + "f"; // 64 components
    // Four components of 250 bytes, each with its slash, make 1004 bytes, and the last 20 bring it
    // to 1024. Each component stays below the separate limit of 255, and the depth is only 5.
    const std::string longest = repeat(std::string(250, 'n') + "/", 4) + std::string(20, 'f'); // 1024 bytes
    writeZip(folder / "a.zip", {file(deepest), file(longest)});
    const auto result =
        runTool(SIMDESK_DITTO, {"-x", "-k", (folder / "a.zip").string(), (folder / "out").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    // Reading the content back shows that the files landed under their full names, neither
    // shortened nor skipped.
    EXPECT_EQ(readFile(folder / "out" / deepest), "x");
    EXPECT_EQ(readFile(folder / "out" / longest), "x");
}

TEST(Ditto, MoreThan100000EntriesAreRefusedBeforeWriting) {
    TemporaryFolder folder;
    std::vector<ZipEntry> entries;
    // The <= is deliberate: counting from 0 to 100000 inclusive gives 100001 entries, one over the
    // limit. The names have no slash, so no implied folders add to the count, and the files are
    // empty, so bytes play no part.
    for (int i = 0; i <= 100'000; ++i)
        entries.push_back(ZipEntry::file("f" + std::to_string(i), {}));
    writeZip(folder / "a.zip", entries);
    const auto result =
        runTool(SIMDESK_DITTO, {"-x", "-k", (folder / "a.zip").string(), (folder / "out").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("more than 100000 entries"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(folder / "out"));
}

// Implied folders are written too, so they count; an entry naming an earlier one is written again,
// so it counts again. The budget is also what bounds the checker's memory.
TEST(Ditto, BudgetsCountImpliedFoldersAndDeclaredBytes) {
    namespace Ditto = SimDesktop::UpdateTools::Ditto;
    TemporaryFolder folder;
    // Tiny limits let each case sit on a boundary. The cases about entries hold at most five bytes
    // in all, so there the entry count decides and not the byte total.
    const SimDesktop::UpdateTools::ArchiveBudget budget{
        .maxTotalBytes = 10, .maxEntries = 4, .maxExpansion = 1000};
    // a/b/c/d costs three implied folders and a file, 4 in all, and passes; one more level makes
    // 5. Siblings share their folders: a/b/c and a/b/d cost a, a/b and two files, again 4, and a/e
    // makes 5. The case with a/ named twice has no implied folders left to add but five entries.
    // For bytes, 10 passes and 5 + 6 = 11 does not.
    const struct {
        std::vector<ZipEntry> entries;
        bool accepted;
    } cases[] = {
        {{file("a/b/c/d")}, true},
        {{file("a/b/c/d/e")}, false},
        {{file("a/b/c"), file("a/b/d")}, true},
        {{file("a/b/c"), file("a/b/d"), file("a/e")}, false},
        {{file("a"), file("a"), file("a"), file("a")}, true},
        {{file("a"), file("a"), file("a"), file("a"), file("a")}, false},
        {{ZipEntry::folder("a/"), file("a/b"), ZipEntry::folder("a/"), file("a/c"), file("a/b")}, false},
        {{ZipEntry::file("a", "0123456789")}, true},
        {{ZipEntry::file("a", "01234"), ZipEntry::file("b", "567890")}, false},
    };
    for (const auto &c : cases) {
        writeZip(folder / "a.zip", c.entries);
        const fs::path out = folder / "out";
        // The cases share one destination, so the output of an accepted case has to go before the
        // next one; otherwise the existence check at the end of the loop would see the old folder.
        fs::remove_all(out);
        if (c.accepted)
            EXPECT_NO_THROW(Ditto::extract(folder / "a.zip", out, budget)) << c.entries.back().name;
        else
            EXPECT_THROW(Ditto::extract(folder / "a.zip", out, budget), Ditto::Failure)
                << c.entries.back().name;
        // One check covers both outcomes: an accepted archive must create the destination, a
        // refused one must not even make the folder.
        EXPECT_EQ(fs::exists(out), c.accepted);
    }
}

TEST(Ditto, NamesFlaggedUtf8AreReadInAnyLocale) {
    TemporaryFolder folder;
    // The bytes c3 a9 are the UTF-8 form of an accented e. They lie outside ASCII, so a tool that
    // converted names through the C locale could not carry them over.
    const std::string name = "R\xc3\xa9sum\xc3\xa9.txt";
    const std::map<std::string, std::string> plainLocale{{"LC_ALL", "C"}, {"LANG", "C"}};
    // The flag is set in the entry, so the archive itself says how its name is encoded and the
    // locale has no say.
    writeZip(folder / "a.zip", {{.name = "Docs/" + name, .data = "cv", .utf8 = true}});
    auto result = runTool(SIMDESK_DITTO, {"-x", "-k", (folder / "a.zip").string(), (folder / "out").string()},
                          plainLocale);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(folder / "out/Docs" / name), "cv");

    // The second half repeats the trip with an archive the tool wrote itself, still in the C
    // locale: the name has to survive being read from disk, stored and extracted again.
    result = runTool(SIMDESK_DITTO, {"-c", "-k", (folder / "out").string(), (folder / "b.zip").string()},
                     plainLocale);
    ASSERT_EQ(result.status, 0) << result.err;
    result = runTool(SIMDESK_DITTO, {"-x", "-k", (folder / "b.zip").string(), (folder / "again").string()},
                     plainLocale);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(folder / "again/Docs" / name), "cv");
}

// Checks that need the disk (here a folder in the way of a file) can still fail late: what this run
// made goes, what was there stays.
TEST(Ditto, AFailureWhileWritingRemovesWhatThisRunWrote) {
    TemporaryFolder folder;
    const fs::path out = folder / "out";
    // This puts a folder named Tavrin, with a file in it, at the very path where the archive has a
    // file. The archive agrees with itself, so the clash shows only against the disk.
    writeFile(out / "Tavrin.app/Contents/MacOS/Tavrin/kept", "was here");
    writeZip(folder / "a.zip", {file("Tavrin.app/Contents/Info.plist"), file("Other.app/Contents/Info.plist"),
                                file("Tavrin.app/Contents/MacOS/Tavrin")});
    const auto result = runTool(SIMDESK_DITTO, {"-x", "-k", (folder / "a.zip").string(), out.string()});
    EXPECT_EQ(result.status, 1);
    // Other.app did not exist before, so it must vanish whole. Tavrin.app did, so only the
    // Info.plist added to it may go, while the file below it stays.
    EXPECT_FALSE(fs::exists(out / "Other.app"));
    EXPECT_FALSE(fs::exists(out / "Tavrin.app/Contents/Info.plist"));
    EXPECT_EQ(readFile(out / "Tavrin.app/Contents/MacOS/Tavrin/kept"), "was here");
}

TEST(Ditto, AFailedCreateLeavesAnExistingArchiveAlone) {
    TemporaryFolder folder;
    const fs::path zip = folder / "update.zip";
    writeFile(zip, "the archive that was there");
    writeFile(folder / "src/a", "x");
    // A named pipe is neither a file, a folder nor a symlink, so src exists and can be walked but
    // cannot be archived.
    ASSERT_EQ(::mkfifo((folder / "src/pipe").c_str(), 0600), 0);
    // Two ways to fail: a source that does not exist, and one where the trouble lies inside the
    // folder. The old archive must read the same after each.
    for (const fs::path &source : {folder / "missing", folder / "src"}) {
        EXPECT_EQ(runTool(SIMDESK_DITTO, {"-c", "-k", source.string(), zip.string()}).status, 1) << source;
        EXPECT_EQ(readFile(zip), "the archive that was there") << source;
    }
    std::vector<fs::path> left;
    for (const auto &item : fs::directory_iterator(folder.path()))
        left.push_back(item.path().filename());
    // Only src and update.zip may remain, so a partly written archive left under another name
    // would be caught too. The iterator does not descend, so the contents of src do not count.
    EXPECT_EQ(left.size(), 2u) << testing::PrintToString(left);
    // With the pipe gone the same command must succeed and replace the old archive, which shows
    // that the pipe caused the failure and that an existing target is no obstacle.
    fs::remove(folder / "src/pipe");
    ASSERT_EQ(runTool(SIMDESK_DITTO, {"-c", "-k", (folder / "src").string(), zip.string()}).status, 0);
    EXPECT_NE(readFile(zip), "the archive that was there");
}

TEST(Ditto, BadArgumentListsGetTheUsage) {
    // The lists cover missing arguments, too few and too many paths, -x together with -c, -x
    // without -k, unknown options and a lone dash.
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
        // Status 1 is also what a refused or unreadable archive gives, so the error text is
        // checked for the tool's name as well.
        EXPECT_NE(result.err.find("ditto"), std::string::npos) << result.err;
    }
}

} // namespace
} // namespace SimDesktopTools
