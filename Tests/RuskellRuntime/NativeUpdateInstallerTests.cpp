/*
 * Builds update archives, good and tampered, and checks that the installer stages or refuses them
 * with the expected message. Each tampered archive goes through two entrances: `prepare`, which
 * stages a copy and runs the installer directly, and `verify`, which runs the command-line mode
 * with captured output. Both work under the same `tmp` folder of the fixture and must give the
 * same reason. The manifest is derived from the finished archive, so its digest matches unless a
 * case changes it, and the later checks are reached.
 */
#include "ArchiveFixture.h"

#include "Ruskell/Runtime/NativeUpdateArchiveVerification.h"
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

// These texts are the installer's exact messages and are compared whole. They stand above the case
// table because its rows hold references to them, and objects in one source file are initialised
// in order.
const std::string damaged = "更新包已损坏，请重新下载。";
const std::string refused = "更新包未通过开发者签名或公证校验。";
const std::string tooLarge = "更新包解压后过大，无法安装。";
const std::string foreign = "更新包不属于当前应用。";
const std::string otherVersion = "更新包的版本与更新清单不符。";

class Installer : public ArchiveFixture {
public:
    // Stages the archive as a download would leave it and prepares it.
    fs::path prepare(const fs::path &archive, const NativeUpdateManifest &manifest) {
        return prepareIn(work() / "tmp", archive, manifest);
    }
    fs::path prepareIn(const fs::path &temporary, const fs::path &archive,
                       const NativeUpdateManifest &manifest) {
        // The folder is remembered before the installer runs, so a test can still look into it
        // after `prepare` throws. Another call overwrites it.
        staging_ = NativeUpdateInstaller::makeStagingFolder(temporary, configuration());
        fs::copy_file(archive, staging_ / "update.zip");
        return TestSupport::finish(installer_.prepare(staging_, manifest, configuration()));
    }
    // Turns the outcome into a text to compare: the failure's description, or "passed" when
    // nothing was thrown, which matches none of the expected messages. Only the installer's own
    // failure type is caught, so an unexpected exception still breaks the test.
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
        // The extra entries join the list after the bundle was signed, and go in behind its own
        // entries. Writing the archive entry by entry allows names and sizes that zipping a real
        // folder could not produce.
        auto entries = SimDesktopTools::zipEntriesOf(signedBundle(), "Tavrin.app");
        entries.insert(entries.end(), extra.begin(), extra.end());
        const fs::path archive = work() / "hostile.zip";
        SimDesktopTools::writeZip(archive, entries);
        return archive;
    }

    struct Verification {
        // Empty when the arguments do not ask for verification, 0 when the archive passes and 1
        // when it is refused.
        std::optional<int> status;
        std::string out, err;
    };
    Verification verify(const std::vector<std::string> &arguments) {
        std::ostringstream out, err;
        const auto status = NativeUpdateArchiveVerification::runIfRequested(
            configuration(), arguments, {*tools_, *bundles_, work() / "tmp"}, out, err);
        return {status, out.str(), err.str()};
    }
    // Builds the full call of six arguments, program name included. The build number travels as
    // text, so the mode has to parse it again.
    Verification verify(const fs::path &archive, const NativeUpdateManifest &manifest) {
        return verify({"Tavrin", "--verify-update-archive", archive.string(), manifest.version,
                       std::to_string(manifest.build), manifest.sha256});
    }
    std::vector<fs::path> stagingFolders() const {
        std::vector<fs::path> folders;
        for (const auto &entry : fs::directory_iterator(work() / "tmp"))
            folders.push_back(entry.path());
        return folders;
    }

    // This initialiser dereferences the fixture's pointers, so they must be filled by the base
    // class constructor, which runs earlier. Filling them in `SetUp` would be too late.
    NativeUpdateInstaller installer_{*tools_, *bundles_};
    fs::path staging_;
};

struct TamperedCase {
    const char *name;
    std::function<fs::path(Installer &)> archive;
    // A reference, so a row must name a string that outlives the table, not a literal, whose
    // temporary would be gone.
    const std::string &failure;
    // Alters the manifest after it was made from the archive. Left null by the cases whose fault
    // lies in the archive itself.
    std::function<void(NativeUpdateManifest &)> change = nullptr;

    friend void PrintTo(const TamperedCase &c, std::ostream *out) { *out << c.name; }
};

const TamperedCase tamperedCases[] = {
    {"WrongDigest", [](auto &t) { return t.zip(t.signedBundle()); }, damaged,
     [](auto &manifest) { manifest.sha256 = std::string(64, 'b'); }},
    {"OtherBundleIdentifier",
     [](auto &t) { return t.zip(t.signedBundle({.identifier = "com.example.other"})); }, foreign},
    {"OtherVersion", [](auto &t) { return t.zip(t.signedBundle({.version = "1.9"})); }, otherVersion},
    {"BuildWithAFraction", [](auto &t) { return t.zip(t.signedBundle({.build = "41.0"})); }, otherVersion},
    {"OtherName", [](auto &t) { return t.zip(t.signedBundle({.name = "Other.app"})); }, foreign},
    {"ExpandsBeyondTheExtractionLimit",
     [](auto &t) {
         // One byte of data declares three billion, so the size check can be tested with a tiny
         // archive.
         return t.withEntries(
             {{.name = "Tavrin.app/Contents/Resources/huge", .data = "x", .declaredSize = 3'000'000'000u}});
     },
     tooLarge},
    {"NotSigned", [](auto &t) { return t.zip(t.makeBundle()); }, refused},
    {"SignedByAnotherTeam",
     [](auto &t) {
         const auto bundle = t.makeBundle();
         // The bundle is notarised as well, so the team is the only thing that differs from a good
         // one.
         t.sign(bundle, ArchiveFixture::otherTeam);
         t.notarize(bundle);
         return t.zip(bundle);
     },
     refused},
    {"FileAddedAfterSigning",
     [](auto &t) {
         const auto bundle = t.signedBundle();
         // The file arrives between signing and zipping, so the signature is real but no longer
         // covers the bundle's whole content.
         writeFile(bundle / "Contents/Resources/added.txt", "added");
         return t.zip(bundle);
     },
     refused},
    {"AssessmentRefused",
     [](auto &t) {
         const auto bundle = t.makeBundle();
         // Signed by the right team but never notarised, which leaves the assessment as the check
         // that must refuse it.
         t.sign(bundle, ArchiveFixture::configuration().teamIdentifier);
         return t.zip(bundle);
     },
     refused},
    {"DotDotPath", [](auto &t) { return t.withEntries({ZipEntry::file("../escaped.txt", "x")}); }, damaged},
    {"AbsolutePath", [](auto &t) { return t.withEntries({ZipEntry::file("/tmp/escaped.txt", "x")}); },
     damaged},
    {"EscapingSymlink",
     [](auto &t) {
         // The link's own name lies inside the bundle; only its target, five levels up, leads out
         // of the extraction folder.
         return t.withEntries({ZipEntry::symlink("Tavrin.app/Contents/Resources/out", "../../../../..")});
     },
     damaged},
    // An extraction tool that keeps a linked bundle as it is (the session's own refuses one
    // itself), and a link to a bundle that passes every other check: only the installer's own look
    // at what it stages refuses it.
    {"SymlinkedTopLevelBundle",
     [](auto &t) {
         const auto bundle = t.signedBundle();
         fs::remove(t.root() / "usr/bin/ditto");
         // The script ignores the archive and takes its fourth argument as the destination. It
         // puts a good copy under `Real` and leaves a relative link at the name where the
         // installer expects the bundle.
         writeFile(t.root() / "usr/bin/ditto",
                   "#!/bin/sh\nmkdir -p \"$4/Real\" && cp -R '" + bundle.string() +
                       "' \"$4/Real/Tavrin.app\" && ln -s Real/Tavrin.app \"$4/Tavrin.app\"\n",
                   0755);
         return t.zip(bundle);
     },
     foreign},
};

class TamperedArchives : public Installer, public testing::WithParamInterface<TamperedCase> {};

TEST_P(TamperedArchives, AreRefused) {
    const fs::path archive = GetParam().archive(*this);
    // The digest is taken from the tampered archive. Without that, every case would stop at the
    // digest check and prove nothing about its own.
    auto manifest = manifestFor(archive);
    if (GetParam().change)
        GetParam().change(manifest);
    EXPECT_EQ(failureOf(archive, manifest), GetParam().failure);
    // The second run goes through the same archive and manifest, and must write the reason to the
    // error stream only.
    const auto verification = verify(archive, manifest);
    EXPECT_EQ(verification.status, 1);
    EXPECT_EQ(verification.err, "UPDATE VERIFY FAILED: " + GetParam().failure + "\n");
    EXPECT_EQ(verification.out, "");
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

// A session's temporary folder lies inside its root ("private/tmp/<user>"): the bundle staged
// there is named by a path that leads back to it, so its executable is found and it passes, and a
// bundle in a system folder keeps its system name.
TEST_F(Installer, AnArchiveStagedInsideTheSessionRootPasses) {
    const auto archive = zip(signedBundle());
    const fs::path staged = prepareIn(root() / "private/tmp/user", archive, manifestFor(archive));
    const auto bundle = bundles_->open(staged.string());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(paths_->resolve(bundle->path), staged.string());
    // A rename does not create missing parent folders, so the target's folder has to exist first.
    fs::create_directories(root() / "Applications");
    fs::rename(staged, root() / "Applications/Tavrin.app");
    EXPECT_EQ(bundles_->open((root() / "Applications/Tavrin.app").string())->path,
              "/Applications/Tavrin.app");
}

TEST_F(Installer, TheVerificationModePassesAGoodArchiveAndLeavesNothing) {
    const auto archive = zip(signedBundle());
    // `stagingFolders` iterates this folder and would throw if it were missing, so it is created
    // whether or not the verification makes it.
    fs::create_directories(work() / "tmp");
    const auto verification = verify(archive, manifestFor(archive));
    EXPECT_EQ(verification.status, 0);
    EXPECT_EQ(verification.out,
              "UPDATE VERIFY PASS: checksum, app identity, Developer ID signature and notarization\n");
    EXPECT_TRUE(stagingFolders().empty());
}

TEST_F(Installer, TheVerificationModeRefusesABuildThatIsNoNumberAndKeepsAFailedStaging) {
    const auto archive = zip(signedBundle());
    auto manifest = manifestFor(archive);
    auto verification =
        verify({"Tavrin", "--verify-update-archive", archive.string(), "2.0", "41x", manifest.sha256});
    EXPECT_EQ(verification.status, 1);
    EXPECT_EQ(verification.err, "UPDATE VERIFY FAILED: " + damaged + "\n");
    // The digest still matches, so the archive is unpacked before the version 2.0 inside it is
    // found to differ from 1.9. That is why an extracted bundle is there to be kept.
    manifest.version = "1.9";
    EXPECT_EQ(verify(archive, manifest).status, 1);
    // One folder after two failed calls: the unreadable build left none behind, the version
    // mismatch left its own.
    ASSERT_EQ(stagingFolders().size(), 1u);
    EXPECT_TRUE(fs::is_directory(stagingFolders()[0] / "Tavrin.app"));
}

TEST_F(Installer, OtherArgumentListsAreNotTheVerificationMode) {
    // In turn: one argument too few, one too many, and the right number behind another option. An
    // empty status, unlike 1, means that the mode was not requested at all.
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"Tavrin", "--verify-update-archive", "a.zip", "2.0", "41"},
          {"Tavrin", "--verify-update-archive", "a.zip", "2.0", "41", "aa", "extra"},
          {"Tavrin", "--verify", "a.zip", "2.0", "41", "aa"}})
        EXPECT_EQ(verify(arguments).status, std::nullopt);
}

} // namespace
} // namespace Ruskell
