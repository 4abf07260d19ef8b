#include "ArchiveFixture.h"

#include "Ruskell/UpdaterLanguage.h"
#include "Sha256.h"
#include "SimDesktop/UpdateTools/TestKeys.h"
#include "Support/TemporaryFolder.h"
#include "Support/ToolRun.h"

namespace Ruskell {

namespace fs = std::filesystem;
namespace TestKeys = SimDesktop::UpdateTools::TestKeys;
using TestSupport::runTool;
using TestSupport::writeFile;

void ArchiveFixture::SetUpTestSuite() {
    UpdaterLanguage::setMainBundle(true, {"zh-Hans"});
    keys_ = new TestSupport::TemporaryFolder;
    TestKeys::createAuthority(authority());
    TestKeys::createDeveloper(authority(), {configuration().teamIdentifier});
    TestKeys::createDeveloper(authority(), {otherTeam});
}

void ArchiveFixture::TearDownTestSuite() {
    delete keys_;
    keys_ = nullptr;
}

fs::path ArchiveFixture::authority() {
    return keys_->path() / "vendor";
}

ArchiveFixture::ArchiveFixture() {
    TestKeys::installAnchors(authority(), root());
    fs::create_directories(root() / "usr/bin");
    fs::create_directories(root() / "usr/sbin");
    fs::create_symlink(SIMDESK_DITTO, root() / "usr/bin/ditto");
    fs::create_symlink(SIMDESK_CODESIGN, root() / "usr/bin/codesign");
    fs::create_symlink(SIMDESK_SPCTL, root() / "usr/sbin/spctl");
    paths_ = std::make_unique<Platform::SystemPaths>(root());
    tools_ = std::make_unique<Platform::ProcessTools>(
        *paths_, std::map<std::string, std::string>{{"SIMDESK_ROOT", root().string()}});
    bundles_ = std::make_unique<Platform::Simulated::SessionBundles>(*paths_, fs::path());
}

fs::path ArchiveFixture::makeBundle(const DeclaredBundle &declared) const {
    const fs::path bundle = work_ / "build" / declared.name;
    fs::remove_all(bundle);
    writeFile(bundle / "Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleIdentifier</key><string>" +
                  declared.identifier + "</string><key>CFBundleShortVersionString</key><string>" +
                  declared.version + "</string><key>CFBundleVersion</key><string>" + declared.build +
                  "</string><key>CFBundleExecutable</key><string>Tavrin</string></dict></plist>\n");
    writeFile(bundle / "Contents/MacOS/Tavrin", "#!/bin/sh\nexit 0\n", 0755);
    writeFile(bundle / "Contents/Resources/notes.txt", "resource");
    return bundle;
}

void ArchiveFixture::sign(const fs::path &bundle, const std::string &team) const {
    const auto result = runTool(SIMDESK_CODESIGN,
                                {"--sign", (authority() / ("developer-" + team + ".pem")).string(), "--deep",
                                 "--force", bundle.string()},
                                {{"SIMDESK_ROOT", root().string()}});
    ASSERT_EQ(result.status, 0) << result.err;
}

void ArchiveFixture::notarize(const fs::path &bundle) const {
    TestKeys::notarize(authority(), bundle);
}

fs::path ArchiveFixture::signedBundle(const DeclaredBundle &declared) const {
    const auto bundle = makeBundle(declared);
    sign(bundle, configuration().teamIdentifier);
    notarize(bundle);
    return bundle;
}

fs::path ArchiveFixture::zip(const fs::path &bundle) const {
    const fs::path archive = work_ / "Tavrin-2.0.zip";
    fs::remove(archive);
    const auto result =
        runTool(SIMDESK_DITTO, {"-c", "-k", "--keepParent", bundle.string(), archive.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    return archive;
}

NativeUpdateManifest ArchiveFixture::manifestFor(const fs::path &archive) {
    return {1,
            "tavrin",
            "2.0",
            41,
            "https://downloads.orvane.com/Tavrin-2.0.zip",
            sha256Hex(TestSupport::readFile(archive)),
            std::nullopt,
            std::nullopt};
}

} // namespace Ruskell
