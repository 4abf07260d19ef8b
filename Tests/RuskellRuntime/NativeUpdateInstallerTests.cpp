#include "ArchiveFixture.h"

#include "Ruskell/Runtime/NativeUpdateInstaller.h"
#include "Support/FinishTask.h"
#include "ZipWriter.h"

#include <algorithm>

namespace Ruskell {
namespace {

namespace fs = std::filesystem;
using Reason = NativeUpdateInstaller::Failure::Reason;
using SimDesktopTools::ZipEntry;
using TestSupport::writeFile;

const std::string damaged = "更新包已损坏，请重新下载。";
const std::string refused = "更新包未通过开发者签名或公证校验。";

class Installer : public ArchiveFixture {
public:
    // Stages the archive as a download would leave it and prepares it.
    fs::path prepare(const fs::path &archive, const NativeUpdateManifest &manifest) {
        staging_ = NativeUpdateInstaller::makeStagingFolder(work() / "tmp", configuration());
        fs::copy_file(archive, staging_ / "update.zip");
        return TestSupport::finish(installer_.prepare(staging_, manifest, configuration()));
    }
    std::string failureOf(const fs::path &archive, const NativeUpdateManifest &manifest) {
        try {
            prepare(archive, manifest);
        } catch (const NativeUpdateInstaller::Failure &failure) {
            return failure.description();
        }
        return "passed";
    }
    // The signed bundle's entries with hostile ones added, as one archive.
    fs::path withEntries(std::vector<ZipEntry> extra) const {
        auto entries = SimDesktopTools::zipEntriesOf(signedBundle(), "Tavrin.app");
        entries.insert(entries.end(), extra.begin(), extra.end());
        const fs::path archive = work() / "hostile.zip";
        SimDesktopTools::writeZip(archive, entries);
        return archive;
    }

    NativeUpdateInstaller installer_{*tools_, *bundles_};
    fs::path staging_;
};

struct TamperedCase {
    const char *name;
    std::function<fs::path(Installer &)> archive;
    const std::string &failure;
    std::function<void(NativeUpdateManifest &)> change = nullptr;

    friend void PrintTo(const TamperedCase &c, std::ostream *out) { *out << c.name; }
};

const TamperedCase tamperedCases[] = {
    {"WrongDigest", [](auto &t) { return t.zip(t.signedBundle()); }, damaged,
     [](auto &manifest) { manifest.sha256 = std::string(64, 'b'); }},
    {"OtherBundleIdentifier",
     [](auto &t) { return t.zip(t.signedBundle({.identifier = "com.example.other"})); }, refused},
    {"OtherVersion", [](auto &t) { return t.zip(t.signedBundle({.version = "1.9"})); }, refused},
    {"BuildWithAFraction", [](auto &t) { return t.zip(t.signedBundle({.build = "41.0"})); }, refused},
    {"OtherName", [](auto &t) { return t.zip(t.signedBundle({.name = "Other.app"})); }, refused},
    {"NotSigned", [](auto &t) { return t.zip(t.makeBundle()); }, refused},
    {"SignedByAnotherTeam",
     [](auto &t) {
         const auto bundle = t.makeBundle();
         t.sign(bundle, ArchiveFixture::otherTeam);
         t.notarize(bundle);
         return t.zip(bundle);
     },
     refused},
    {"FileAddedAfterSigning",
     [](auto &t) {
         const auto bundle = t.signedBundle();
         writeFile(bundle / "Contents/Resources/added.txt", "added");
         return t.zip(bundle);
     },
     refused},
    {"AssessmentRefused",
     [](auto &t) {
         const auto bundle = t.makeBundle();
         t.sign(bundle, ArchiveFixture::configuration().teamIdentifier);
         return t.zip(bundle);
     },
     refused},
    {"DotDotPath", [](auto &t) { return t.withEntries({ZipEntry::file("../escaped.txt", "x")}); }, refused},
    {"AbsolutePath", [](auto &t) { return t.withEntries({ZipEntry::file("/tmp/escaped.txt", "x")}); },
     refused},
    {"EscapingSymlink",
     [](auto &t) {
         return t.withEntries({ZipEntry::symlink("Tavrin.app/Contents/Resources/out", "../../../../..")});
     },
     refused},
    {"SymlinkedTopLevelBundle",
     [](auto &t) {
         auto entries = SimDesktopTools::zipEntriesOf(t.signedBundle({.name = "Real.app"}), "Real.app");
         entries.push_back(ZipEntry::symlink("Tavrin.app", "Real.app"));
         SimDesktopTools::writeZip(t.work() / "linked.zip", entries);
         return t.work() / "linked.zip";
     },
     refused},
};

class TamperedArchives : public Installer, public testing::WithParamInterface<TamperedCase> {};

TEST_P(TamperedArchives, AreRefused) {
    const fs::path archive = GetParam().archive(*this);
    auto manifest = manifestFor(archive);
    if (GetParam().change)
        GetParam().change(manifest);
    EXPECT_EQ(failureOf(archive, manifest), GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(Archives, TamperedArchives, testing::ValuesIn(tamperedCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The digest may be written in capitals and the build with a sign; the staging folder keeps the
// archive beside the bundle.
TEST_F(Installer, AGoodArchiveIsStagedBesideItsArchive) {
    const auto archive = zip(signedBundle({.build = "+41"}));
    auto manifest = manifestFor(archive);
    std::transform(manifest.sha256.begin(), manifest.sha256.end(), manifest.sha256.begin(), ::toupper);
    const fs::path staged = prepare(archive, manifest);
    EXPECT_EQ(staged, staging_ / "Tavrin.app");
    EXPECT_TRUE(fs::is_regular_file(staging_ / "update.zip"));
    EXPECT_TRUE(fs::is_regular_file(staged / "Contents/MacOS/Tavrin"));
    EXPECT_TRUE(staging_.filename().string().starts_with("tavrin-update-"));
    EXPECT_EQ(staging_.filename().string().size(), std::string("tavrin-update-").size() + 36);
}

} // namespace
} // namespace Ruskell
