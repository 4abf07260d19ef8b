#pragma once

#include "Platform/ProcessTools.h"
#include "Platform/SimDesktop/SessionBundles.h"
#include "Ruskell/NativeUpdateConfiguration.h"
#include "Ruskell/NativeUpdateManifest.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace Ruskell {

// What the bundle inside an update archive declares.
struct DeclaredBundle {
    std::string identifier = NativeUpdateConfiguration::standard().bundleIdentifier;
    std::string version = "2.0";
    std::string build = "41";
    std::string name = "Tavrin.app";
};

// Signed update archives made at test time: a Developer ID authority of the simulated vendor
// (trusted by the root below) with the configured team and another, a root holding the signing
// tools and the anchors, and the ports the installer uses on that root.
class ArchiveFixture : public testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    ArchiveFixture();

    static NativeUpdateConfiguration configuration() { return NativeUpdateConfiguration::standard(); }
    static inline const std::string otherTeam = "OTHERTEAM1";

    // An unsigned bundle in the work folder; answers its path.
    std::filesystem::path makeBundle(const DeclaredBundle &declared = {}) const;
    void sign(const std::filesystem::path &bundle, const std::string &team) const;
    void notarize(const std::filesystem::path &bundle) const;
    // A signed and notarised bundle of the configured team.
    std::filesystem::path signedBundle(const DeclaredBundle &declared = {}) const;
    // `ditto -c -k --keepParent` of the bundle.
    std::filesystem::path zip(const std::filesystem::path &bundle) const;

    // The manifest of version 2.0 build 41 whose digest is the archive's.
    static NativeUpdateManifest manifestFor(const std::filesystem::path &archive);

    std::filesystem::path root() const { return work_ / "root"; }
    std::filesystem::path work() const { return work_.path(); }

protected:
    TestSupport::TemporaryFolder work_;
    std::unique_ptr<Platform::SystemPaths> paths_;
    std::unique_ptr<Platform::ProcessTools> tools_;
    std::unique_ptr<Platform::Simulated::SessionBundles> bundles_;

private:
    static std::filesystem::path authority();
    static inline TestSupport::TemporaryFolder *keys_ = nullptr;
};

} // namespace Ruskell
