/*
 * Runs the codesign, spctl and ditto tools as child processes against a small app bundle and
 * checks their exit statuses, with a few checks that call the signing library directly. The
 * fixture makes its key authorities once per suite, then gives each test its own temporary folder
 * with a session root holding the vendor's anchors and a still unsigned Tavrin.app. A test signs
 * first and notarises second, since the ticket covers the signature, and then alters one thing. A
 * table of cases asks both codesign and spctl for a verdict on the result; separate tests cover
 * archives, messages, arguments and the requirement grammar.
 */
#include "ZipWriter.h"

#include "Support/TemporaryFolder.h"
#include "Support/ToolRun.h"

#include "SimDesktop/UpdateTools/BundleSeal.h"
#include "SimDesktop/UpdateTools/Notarization.h"
#include "SimDesktop/UpdateTools/Requirement.h"
#include "SimDesktop/UpdateTools/SessionTrust.h"
#include "SimDesktop/UpdateTools/TestKeys.h"

#include <gtest/gtest.h>

#include <openssl/cms.h>

#include <functional>
#include <memory>

namespace SimDesktopTools {
using namespace TestSupport;
namespace {

namespace fs = std::filesystem;
namespace TestKeys = SimDesktop::UpdateTools::TestKeys;
namespace Notarization = SimDesktop::UpdateTools::Notarization;
namespace Crypto = SimDesktop::UpdateTools::Crypto;
using SimDesktop::UpdateTools::BundleSeal::sealFolder;
using SimDesktop::UpdateTools::BundleSeal::ticketName;

// Goes into both Info.plist and the updater's requirement, which must agree. The manifest case and
// the Requirement test spell the same value out literally, so changing it here means changing it
// there too.
const std::string bundleIdentifier = "com.example.tavrin";

// The requirement the updater hands to codesign.
std::string updaterRequirement(const std::string &team, const std::string &identifier) {
    // The leading "=" marks requirement text given inline: codesign refuses the argument without
    // it, while Requirement::parse expects the text after it. Both values are pasted between
    // quotes unescaped, so they must not contain a quote or a backslash.
    return "=anchor apple generic and certificate leaf[subject.OU] = \"" + team + "\" and identifier \"" +
           identifier + "\" and certificate leaf[field.1.2.840.113635.100.6.1.13] exists";
}

// Helpers are const and public because the case table's lambdas call them from outside the class
// through a const reference.
class SigningTools : public testing::Test {
protected:
    // Keys are made once for the suite: the vendor (installed in every session) and a stranger
    // whose root no session trusts.
    static void SetUpTestSuite() {
        // Must come first: vendor() and stranger() dereference this pointer, so they work only
        // between suite set-up and tear-down.
        keys_ = new TemporaryFolder;
        TestKeys::createAuthority(vendor());
        TestKeys::createDeveloper(vendor(), {"TEAM1"});
        TestKeys::createDeveloper(vendor(), {"TEAM2"});
        // This leaf and the next two chain to the vendor's root like the TEAM ones, but each
        // deviates in one property. The cases that sign with them expect both tools to refuse.
        TestKeys::createDeveloper(vendor(), {"NOMARK", "Developer", false});
        TestKeys::createDeveloper(vendor(), {"SERVER", "Developer", true, true});
        TestKeys::createDeveloper(vendor(), {"ROOTISSUED", "Developer", true, false, true});
        TestKeys::createAuthority(stranger());
        // Shares its team with the vendor's first developer, so a signature by it differs in the
        // root it leads to and not in the team that the requirement compares.
        TestKeys::createDeveloper(stranger(), {"TEAM1"});
    }
    static void TearDownTestSuite() { delete keys_; }

    void SetUp() override {
        // Only the vendor's anchors go into the session root. That is what makes a signature by
        // the stranger fail later.
        TestKeys::installAnchors(vendor(), root());
        writeFile(app() / "Contents/Info.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>CFBundleIdentifier</key><string>" +
                      bundleIdentifier + "</string></dict></plist>\n");
        writeFile(app() / "Contents/MacOS/Tavrin", "#!/bin/sh\n", 0755);
        writeFile(app() / "Contents/Resources/file.txt", "resource");
        // The usual versioned framework layout: the real file sits in Versions/A, and Kit reaches
        // it through Versions/Current. Both links are relative, so they stay inside the bundle and
        // still resolve after it is extracted to another folder.
        const fs::path kit = app() / "Contents/Frameworks/Kit.framework";
        writeFile(kit / "Versions/A/Kit", "kit", 0755);
        fs::create_directory_symlink("A", kit / "Versions/Current");
        fs::create_symlink("Versions/Current/Kit", kit / "Kit");
    }

public:
    static fs::path vendor() { return *keys_ / "vendor"; }
    static fs::path stranger() { return *keys_ / "stranger"; }
    fs::path root() const { return folder_ / "root"; }
    fs::path app() const { return folder_ / "Tavrin.app"; }
    fs::path kit() const { return app() / "Contents/Frameworks/Kit.framework"; }

    // SIMDESK_ROOT points the tool at this test's own session, so its verdict depends on the
    // anchors installed in SetUp.
    ToolResult codesign(const std::vector<std::string> &arguments) const {
        return runTool(SIMDESK_CODESIGN, arguments, {{"SIMDESK_ROOT", root().string()}});
    }
    ToolResult spctl(const std::vector<std::string> &arguments) const {
        return runTool(SIMDESK_SPCTL, arguments, {{"SIMDESK_ROOT", root().string()}});
    }
    // Expects the key file name that createDeveloper produces for the team. Options in extra go
    // before the bundle path. ASSERT_EQ returns from this helper alone, so after a failed signing
    // the caller still carries on, with the failure already recorded.
    void sign(const fs::path &authority, const std::string &team, std::vector<std::string> extra = {}) const {
        std::vector<std::string> arguments{"--sign", (authority / ("developer-" + team + ".pem")).string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(app().string());
        const auto result = codesign(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
    }
    // Signing has to come first, as the ticket vouches for the signature present when it is made.
    // With --deep the nested Kit.framework is signed as well; without it the updater's --deep
    // check refuses the bundle.
    void signAndNotarize() const {
        sign(vendor(), "TEAM1", {"--deep"});
        TestKeys::notarize(vendor(), app());
    }
    // What the updater runs.
    int verifyForUpdate() const {
        // Status 0 needs an intact seal in the bundle and its nested code, an accepted certificate
        // chain, and a match with TEAM1 and the identifier. The ticket plays no part, so a bundle
        // without one still passes.
        return codesign({"--verify", "--deep", "--strict", "-R",
                         updaterRequirement("TEAM1", bundleIdentifier), app().string()})
            .status;
    }
    // Status 0 needs the notary's ticket besides a valid signature, and 3 means refused. Team and
    // identifier are not compared with the updater's values here, which is why TEAM2 passes.
    int assess() const { return spctl({"--assess", "--type", "execute", app().string()}).status; }

private:
    TemporaryFolder folder_;
    static TemporaryFolder *keys_;
};

// Stays null until SetUpTestSuite runs. Tables built during static initialisation must therefore
// call vendor() and stranger() inside their lambdas, not while the table itself is being filled.
TemporaryFolder *SigningTools::keys_ = nullptr;

struct SigningCase {
    // Also becomes the test name once other characters are replaced, so two descriptions must not
    // turn into the same name.
    const char *what;
    // Receives the fixture after SetUp, with a fresh unsigned bundle, and does all the signing and
    // altering itself. Doing nothing is thus the "unsigned" case.
    std::function<void(const SigningTools &)> prepare;
    // Expected result of verifyForUpdate(); the next field is that of assess().
    int codesignStatus;
    int spctlStatus;
};

// The status pairs tell which layer objects. 1 and 3 mean the signature or seal itself is refused;
// 1 and 0 a valid, notarised bundle that misses the updater's requirement; 0 and 3 a good
// signature whose ticket is absent or unacceptable; 0 and 0 acceptance by both.
const SigningCase signingCases[] = {
    {"intact", [](auto &t) { t.signAndNotarize(); }, 0, 0},
    {"changed file",
     [](auto &t) {
         t.signAndNotarize();
         // Written with the same 0755 mode as before, so the refusal comes from the changed bytes
         // and not from the mode.
         writeFile(t.app() / "Contents/MacOS/Tavrin", "#!/bin/sh\nrm -rf ~\n", 0755);
     },
     1, 3},
    {"removed file",
     [](auto &t) {
         t.signAndNotarize();
         fs::remove(t.app() / "Contents/Resources/file.txt");
     },
     1, 3},
    {"extra file",
     [](auto &t) {
         t.signAndNotarize();
         writeFile(t.app() / "Contents/Resources/extra.txt", "added later");
     },
     1, 3},
    {"extra file in the seal folder",
     [](auto &t) {
         t.signAndNotarize();
         // The seal folder holds the signature files themselves, yet it gives no place to hide
         // something: a stray file there is refused too.
         writeFile(sealFolder(t.app()) / "extra", "added later");
     },
     1, 3},
    {"signed symlink out of the bundle",
     [](auto &t) {
         // Created before signing, so the link is part of the seal and unchanged afterwards. What
         // gets it refused is its target outside the bundle, which --strict does not allow.
         fs::create_symlink("/etc/hosts", t.app() / "Contents/Resources/hosts");
         t.signAndNotarize();
     },
     1, 3},
    {"changed symlink",
     [](auto &t) {
         t.signAndNotarize();
         // A symlink cannot be created over an existing one, so the old link goes first. Only the
         // stored target changes, from "A" to "B"; no sealed file is touched.
         fs::remove(t.kit() / "Versions/Current");
         fs::create_directory_symlink("B", t.kit() / "Versions/Current");
     },
     1, 3},
    {"changed file in a nested bundle",
     [](auto &t) {
         t.signAndNotarize();
         writeFile(t.kit() / "Versions/A/Kit", "patched", 0755);
     },
     1, 3},
    {"unsigned nested bundle",
     [](auto &t) {
         // Signing without --deep succeeds although Kit.framework stays unsigned. The gap shows up
         // only when verification descends into nested code.
         t.sign(SigningTools::vendor(), "TEAM1");
         TestKeys::notarize(SigningTools::vendor(), t.app());
     },
     1, 3},
    {"another team",
     [](auto &t) {
         // Chain, seal and ticket are all in order, so spctl accepts. codesign refuses because the
         // requirement wants TEAM1 as the certificate's subject.OU.
         t.sign(SigningTools::vendor(), "TEAM2", {"--deep"});
         TestKeys::notarize(SigningTools::vendor(), t.app());
     },
     1, 0},
    {"another identifier",
     [](auto &t) {
         // The option overrides the identifier recorded in the signature, while Info.plist keeps
         // the usual one. The requirement is compared with the signed value, hence the refusal by
         // codesign alone.
         t.sign(SigningTools::vendor(), "TEAM1", {"--deep", "--identifier", "com.example.other"});
         TestKeys::notarize(SigningTools::vendor(), t.app());
     },
     1, 0},
    {"leaf without the Developer ID marker",
     [](auto &t) {
         t.sign(SigningTools::vendor(), "NOMARK", {"--deep"});
         TestKeys::notarize(SigningTools::vendor(), t.app());
     },
     1, 3},
    {"leaf for servers instead of code signing",
     [](auto &t) {
         t.sign(SigningTools::vendor(), "SERVER", {"--deep"});
         TestKeys::notarize(SigningTools::vendor(), t.app());
     },
     1, 3},
    {"leaf issued by the root itself",
     [](auto &t) {
         t.sign(SigningTools::vendor(), "ROOTISSUED", {"--deep"});
         TestKeys::notarize(SigningTools::vendor(), t.app());
     },
     1, 3},
    {"main executable lost its execute bit",
     [](auto &t) {
         t.signAndNotarize();
         // From 0755 to 0644 with the contents untouched: the execute bit is part of what the seal
         // records.
         fs::permissions(t.app() / "Contents/MacOS/Tavrin", static_cast<fs::perms>(0644));
     },
     1, 3},
    {"resource gained an execute bit",
     [](auto &t) {
         t.signAndNotarize();
         // From 0644 to 0744, the opposite direction: gaining the bit counts as a change just as
         // losing it does.
         fs::permissions(t.app() / "Contents/Resources/file.txt", static_cast<fs::perms>(0744));
     },
     1, 3},
    {"bytes after the signature",
     [](auto &t) {
         t.signAndNotarize();
         const fs::path signature = sealFolder(t.app()) / "CodeSignature";
         // The signature at the front is still complete, so a reader that stopped at its end would
         // accept the file. Leftover bytes have to count as an error.
         writeFile(signature, readFile(signature) + "trailing");
     },
     1, 3},
    {"bytes after the ticket",
     [](auto &t) {
         t.signAndNotarize();
         const fs::path ticket = sealFolder(t.app()) / ticketName;
         // Only spctl reads the ticket, so codesign still reports 0.
         writeFile(ticket, readFile(ticket) + "trailing");
     },
     0, 3},
    // Folders are not sealed, as on the real system: only files and symlinks are.
    {"empty folder added",
     [](auto &t) {
         t.signAndNotarize();
         fs::create_directories(t.app() / "Contents/Resources/Empty");
     },
     0, 0},
    {"empty folder removed",
     [](auto &t) {
         fs::create_directories(t.app() / "Contents/Resources/Empty");
         t.signAndNotarize();
         fs::remove(t.app() / "Contents/Resources/Empty");
     },
     0, 0},
    {"signer from an untrusted root",
     [](auto &t) {
         // The ticket comes from the vendor's notary, leaving the signer's root as the one thing
         // out of order.
         t.sign(SigningTools::stranger(), "TEAM1", {"--deep"});
         TestKeys::notarize(SigningTools::vendor(), t.app());
     },
     1, 3},
    {"manifest rewritten after signing",
     [](auto &t) {
         t.signAndNotarize();
         const fs::path manifest = sealFolder(t.app()) / "CodeResources";
         std::string text = readFile(manifest);
         // The searched text is 34 characters long, 14 for the key with its colon and space plus
         // 20 for the quoted value, and the replacement is just as long. The manifest therefore
         // keeps its size and layout and differs in one letter. If the text were not found,
         // replace() would throw and the case would fail instead of testing nothing.
         text.replace(text.find("\"identifier\": \"com.example.tavrin\""), 34,
                      "\"identifier\": \"com.example.tavrix\"");
         writeFile(manifest, text);
     },
     1, 3},
    {"unsigned", [](auto &) {}, 1, 3},
    {"missing ticket", [](auto &t) { t.sign(SigningTools::vendor(), "TEAM1", {"--deep"}); }, 0, 3},
    {"ticket by the wrong key",
     [](auto &t) {
         t.sign(SigningTools::vendor(), "TEAM1", {"--deep"});
         TestKeys::notarize(SigningTools::stranger(), t.app());
     },
     0, 3},
    {"ticket by a trusted key that is not the notary",
     [](auto &t) {
         t.sign(SigningTools::vendor(), "TEAM1", {"--deep"});
         // Staples with a developer key whose chain leads to the installed root. A valid chain is
         // not enough for a ticket; the signer has to be the notary.
         Notarization::staple(t.app(), Crypto::readIdentity(SigningTools::vendor() / "developer-TEAM1.pem"));
     },
     0, 3},
    {"ticket for an earlier signature",
     [](auto &t) {
         t.signAndNotarize();
         // Saved before the second signing and written back after it, so that the bundle ends up
         // with a valid new signature beside a ticket made for the old one. codesign accepts that
         // pair and spctl does not.
         const std::string ticket = readFile(sealFolder(t.app()) / ticketName);
         writeFile(t.app() / "Contents/Resources/file.txt", "changed and re-signed");
         t.sign(SigningTools::vendor(), "TEAM1", {"--deep", "--force"});
         writeFile(sealFolder(t.app()) / ticketName, ticket);
     },
     0, 3},
};

// SigningTools already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SigningCases : public SigningTools, public testing::WithParamInterface<SigningCase> {};

TEST_P(SigningCases, UpdaterChecks) {
    GetParam().prepare(*this);
    EXPECT_EQ(verifyForUpdate(), GetParam().codesignStatus);
    EXPECT_EQ(assess(), GetParam().spctlStatus);
}

// Test names may hold only letters, digits and underscores, so "changed file" becomes
// changed_file. The cast to unsigned char matters because isalnum is undefined for negative
// values.
INSTANTIATE_TEST_SUITE_P(Bundles, SigningCases, testing::ValuesIn(signingCases), [](const auto &info) {
    std::string name;
    for (const char c : std::string(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST_F(SigningTools, WithoutStrictUnlistedFilesAndOutwardSymlinksAreTolerated) {
    // The link exists before signing and the extra file comes after it, so the bundle holds one
    // sealed outward link and one file the manifest does not list. Plain verification lets both
    // pass; --strict does not.
    fs::create_symlink("/etc/hosts", app() / "Contents/Resources/hosts");
    signAndNotarize();
    writeFile(app() / "Contents/Resources/extra.txt", "added later");
    EXPECT_EQ(codesign({"--verify", "--deep", app().string()}).status, 0);
    EXPECT_EQ(codesign({"--verify", "--deep", "--strict", app().string()}).status, 1);
}

// The updater's whole path: a signed, notarised bundle survives the archive round trip.
TEST_F(SigningTools, ASignedArchiveStillVerifiesAfterExtraction) {
    signAndNotarize();
    const fs::path zip = app().parent_path() / "update.zip";
    // --keepParent stores the entries under Tavrin.app/, which is why the extracted bundle is
    // looked up one level below the staging folder.
    ASSERT_EQ(runTool(SIMDESK_DITTO, {"-c", "-k", "--keepParent", app().string(), zip.string()}).status, 0);
    const fs::path staging = app().parent_path() / "staging";
    ASSERT_EQ(runTool(SIMDESK_DITTO, {"-x", "-k", zip.string(), staging.string()}).status, 0);
    const fs::path staged = staging / "Tavrin.app";
    EXPECT_EQ(codesign({"--verify", "--deep", "--strict", "-R", updaterRequirement("TEAM1", bundleIdentifier),
                        staged.string()})
                  .status,
              0);
    EXPECT_EQ(spctl({"--assess", "--type", "execute", staged.string()}).status, 0);
    EXPECT_EQ(fs::status(staged / "Contents/MacOS/Tavrin").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
}

// Modes travel in the archive outside the seal: extraction must not install a bundle others can
// change, and the seal must notice an executable that lost its execute bit.
TEST_F(SigningTools, ArchivedModesCannotWeakenASignedBundle) {
    signAndNotarize();
    // The first case adds write bits, 0644 becoming 0666, and expects acceptance because
    // extraction drops them again. The second turns the executable's 0755 into 0644, which the
    // seal catches.
    const struct {
        const char *what;
        unsigned (*perm)(const std::string &name, unsigned perm);
        int codesignStatus;
        int spctlStatus;
    } cases[] = {
        {"group- and world-writable", [](const std::string &, unsigned perm) { return perm | 0022; }, 0, 0},
        {"executable without its execute bit",
         [](const std::string &name, unsigned perm) {
             return name == "Tavrin.app/Contents/MacOS/Tavrin" ? perm & ~0111u : perm;
         },
         1, 3},
    };
    for (const auto &c : cases) {
        auto entries = zipEntriesOf(app(), "Tavrin.app");
        // Keeps the file type bits and replaces only the low twelve permission bits, so folders
        // and symlinks remain what they were.
        for (auto &entry : entries)
            entry.mode = (entry.mode & ~07777u) | c.perm(entry.name, entry.mode & 07777);
        const fs::path zip = app().parent_path() / "update.zip";
        const fs::path staging = app().parent_path() / "staging";
        // Leftovers from the previous case would otherwise mix with this extraction and could
        // change the verdict.
        fs::remove_all(staging);
        writeZip(zip, entries);
        ASSERT_EQ(runTool(SIMDESK_DITTO, {"-x", "-k", zip.string(), staging.string()}).status, 0) << c.what;
        const fs::path staged = staging / "Tavrin.app";
        EXPECT_EQ(codesign({"--verify", "--deep", "--strict", staged.string()}).status, c.codesignStatus)
            << c.what;
        EXPECT_EQ(spctl({"--assess", "--type", "execute", staged.string()}).status, c.spctlStatus) << c.what;
        for (const auto &item : fs::recursive_directory_iterator(staging)) {
            // symlink_status looks at the link and not its target. Links are exempt from the check
            // since their own mode bits commonly read as 0777 and grant nothing.
            const auto perms = item.symlink_status().permissions();
            EXPECT_TRUE(item.is_symlink() ||
                        (perms & (fs::perms::group_write | fs::perms::others_write)) == fs::perms::none)
                << c.what << ": " << item.path();
        }
    }
}

TEST_F(SigningTools, FailuresNameTheReason) {
    signAndNotarize();
    writeFile(app() / "Contents/MacOS/Tavrin", "patched", 0755);
    const auto result = codesign({"--verify", "--strict", app().string()});
    EXPECT_NE(result.err.find("file modified: " + (app() / "Contents/MacOS/Tavrin").string()),
              std::string::npos)
        << result.err;
}

// The signature check binds every byte of a genuine signature: each single-bit change of it is
// refused by the signature itself (not only by the notarization that covers it), and so is the
// same signature re-encoded with the signed content inside.
TEST_F(SigningTools, EveryBitOfTheSignatureIsBound) {
    sign(vendor(), "TEAM1");
    const fs::path seal = sealFolder(app());
    const std::string signature = readFile(seal / "CodeSignature");
    const std::string manifest = readFile(seal / "CodeResources");
    const auto trust = SimDesktop::UpdateTools::SessionTrust::load(root());
    // Proves that the untouched signature verifies with these inputs. Without this, the refusals
    // below could stem from a wrong manifest or anchor.
    ASSERT_NO_THROW(Crypto::verifyDetached(signature, manifest, trust.anchors, trust.intermediates));
    std::size_t accepted = 0;
    for (std::size_t bit = 0; bit < signature.size() * 8; ++bit) {
        std::string flipped = signature;
        // Bit 13, for example, is bit 5 of byte 1, so that byte is XORed with 0x20. Starting from
        // a new copy each round keeps exactly one bit changed.
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        try {
            Crypto::verifyDetached(flipped, manifest, trust.anchors, trust.intermediates);
            ++accepted;
            ADD_FAILURE() << "bit " << bit << " of " << signature.size() * 8 << " changed and still accepted";
        } catch (const Crypto::Failure &) {
        }
        // Stops after the sixth accepted change, so a broken check does not flood the log with
        // thousands of failures.
        if (accepted > 5)
            break;
    }

    // d2i advances the pointer it is given, so it gets a separate variable.
    const auto *bytes = reinterpret_cast<const unsigned char *>(signature.data());
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        d2i_CMS_ContentInfo(nullptr, &bytes, static_cast<long>(signature.size())), CMS_ContentInfo_free);
    ASSERT_TRUE(cms);
    // A detached signature carries no content. Clearing the detached state gives the structure an
    // empty octet string, which the manifest then fills; without it *content would be null.
    ASSERT_EQ(CMS_set_detached(cms.get(), 0), 1);
    ASN1_OCTET_STRING **content = CMS_get0_content(cms.get());
    ASSERT_TRUE(content && *content);
    ASSERT_EQ(ASN1_OCTET_STRING_set(*content, reinterpret_cast<const unsigned char *>(manifest.data()),
                                    static_cast<int>(manifest.size())),
              1);
    // With a null pointer, i2d allocates the buffer itself, and the caller must release it with
    // OPENSSL_free.
    unsigned char *encoded = nullptr;
    const int size = i2d_CMS_ContentInfo(cms.get(), &encoded);
    ASSERT_GT(size, 0);
    writeFile(seal / "CodeSignature",
              std::string(reinterpret_cast<char *>(encoded), static_cast<std::size_t>(size)));
    OPENSSL_free(encoded);
    EXPECT_EQ(verifyForUpdate(), 1);
}

TEST_F(SigningTools, AlreadySignedNeedsForce) {
    sign(vendor(), "TEAM1");
    EXPECT_EQ(codesign({"--sign", (vendor() / "developer-TEAM1.pem").string(), app().string()}).status, 1);
}

TEST_F(SigningTools, TrustOutsideASafeSessionIsRefused) {
    signAndNotarize();
    EXPECT_EQ(runTool(SIMDESK_CODESIGN, {"--verify", app().string()}, {{"SIMDESK_ROOT", ""}}).status, 1);
    EXPECT_EQ(runTool(SIMDESK_SPCTL, {"--assess", app().string()}, {{"SIMDESK_ROOT", ""}}).status, 1);
    // Trust that others could change could hold a planted root.
    const fs::path trust = root() / "System/Library/Keychains/SimTrust";
    // Each of the three places gets the write bit alone and loses it again before the next, so
    // each refusal belongs to one path.
    for (const fs::path &path : {trust, trust.parent_path(), trust / "root.pem"}) {
        fs::permissions(path, fs::perms::others_write, fs::perm_options::add);
        const auto result = codesign({"--verify", app().string()});
        EXPECT_EQ(result.status, 1) << path;
        EXPECT_NE(result.err.find("writable"), std::string::npos) << result.err;
        fs::permissions(path, fs::perms::others_write, fs::perm_options::remove);
    }
    // Passing again shows that the refusals came from the write bit and that the loop restored the
    // modes.
    EXPECT_EQ(codesign({"--verify", app().string()}).status, 0);
}

TEST_F(SigningTools, BadArgumentListsGetTheUsage) {
    const std::vector<std::vector<std::string>> codesignCases = {
        {},
        {"--verify"},
        {"--verify", "-R"},
        {"--sign"},
        {"--verify", "--sign", "x.pem", "a.app"},
        {"--frobnicate", "a.app"},
        {"--verify", "-R", "anchor apple generic", app().string()},
        {"--verify", "-R", "=anchor apple generic or identifier \"x\"", app().string()},
        {"--verify", "-R", "=identifier", app().string()},
        {"--verify", "-R", "=certificate leaf[subject.CN] = \"x\"", app().string()},
        {"--verify", "-R", "=identifier \"unterminated", app().string()},
        {"--sign", (vendor() / "missing.pem").string(), app().string()},
    };
    for (const auto &arguments : codesignCases) {
        const auto result = codesign(arguments);
        EXPECT_EQ(result.status, 1) << testing::PrintToString(arguments);
        EXPECT_FALSE(result.err.empty());
    }
    const std::vector<std::vector<std::string>> spctlCases = {{},
                                                              {"--assess"},
                                                              {"--assess", "--type"},
                                                              {"--assess", "--type", "install", "a.app"},
                                                              {"--bogus", "a.app"}};
    // Usage errors give 2 here, distinct from the 3 that spctl returns for a refused bundle.
    // codesign uses 1 for both.
    for (const auto &arguments : spctlCases) {
        const auto result = spctl(arguments);
        EXPECT_EQ(result.status, 2) << testing::PrintToString(arguments);
        EXPECT_NE(result.err.find("spctl"), std::string::npos);
    }
}

TEST(Requirement, AcceptsTheConjunctionGrammarOnly) {
    using SimDesktop::UpdateTools::Requirement;
    // Drops the leading "=", which belongs to the command line and not to the grammar. The three
    // "and"s yield four clauses: anchor, team, identifier and certificate field, in the order
    // written.
    const auto parsed = Requirement::parse(updaterRequirement("AB12CD34EF", "com.example.tavrin").substr(1));
    ASSERT_EQ(parsed.clauses().size(), 4u);
    EXPECT_EQ(parsed.clauses()[1].value, "AB12CD34EF");
    EXPECT_EQ(parsed.clauses()[2].value, "com.example.tavrin");
    EXPECT_EQ(parsed.clauses()[3].value, "1.2.840.113635.100.6.1.13");
    // The "=" after identifier is optional, and a backslash inside quotes escapes a quote, so the
    // value comes out as a "b".
    EXPECT_EQ(Requirement::parse("identifier = \"a \\\"b\\\"\"").clauses()[0].value, "a \"b\"");
    for (const char *text :
         {"", "anchor apple", "anchor apple generic and", "anchor apple generic or identifier x",
          "(anchor apple generic)", "! identifier x", "certificate 1[subject.OU] = x",
          "certificate leaf[field.1.2.x] exists", "identifier x y"})
        EXPECT_THROW(Requirement::parse(text), Requirement::SyntaxError) << text;
}

} // namespace
} // namespace SimDesktopTools
