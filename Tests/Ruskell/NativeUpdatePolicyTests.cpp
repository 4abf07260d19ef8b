#include "Ruskell/NativeUpdatePolicy.h"
#include "Ruskell/UpdaterLanguage.h"

#include <gtest/gtest.h>

#include <functional>

namespace Ruskell {
namespace {

using Reason = NativeUpdatePolicy::Failure::Reason;

NativeUpdateConfiguration configuration() {
    NativeUpdateConfiguration c;
    c.product = "tavrin";
    c.appName = "Tavrin";
    c.bundleIdentifier = "com.example.tavrin";
    c.teamIdentifier = "TEAM123456";
    c.manifestURL = "https://tavrin.example/downloads/latest.json";
    c.allowedDownloadHosts = {"tavrin.example", "downloads.example", "cdn.example"};
    return c;
}

NativeUpdateManifest valid() {
    return {1,
            "tavrin",
            "2.3.0",
            41,
            "https://downloads.example/tavrin/Tavrin-2.3.0.zip",
            "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
            std::nullopt,
            std::nullopt};
}

std::optional<Reason> failure(const NativeUpdateManifest &manifest) {
    try {
        NativeUpdatePolicy::validate(manifest, configuration());
    } catch (const NativeUpdatePolicy::Failure &failure) {
        return failure.reason();
    }
    return std::nullopt;
}

TEST(NativeUpdatePolicy, AcceptsOrRefusesWithTheFirstFailingCheck) {
    using Edit = std::function<void(NativeUpdateManifest &)>;
    const auto url = [](std::string text) {
        return [text](NativeUpdateManifest &m) { m.downloadURL = text; };
    };
    const auto sha = [](std::string text) { return [text](NativeUpdateManifest &m) { m.sha256 = text; }; };
    const std::string hex64(64, 'a');
    const struct {
        const char *name;
        Edit edit;
        std::optional<Reason> expected;
    } cases[] = {
        {"valid", [](auto &) {}, std::nullopt},
        {"schema 2", [](auto &m) { m.schemaVersion = 2; }, Reason::invalidSchema},
        {"schema 0, every other field wrong too",
         [](auto &m) {
             m.schemaVersion = 0;
             m.product = "other";
             m.build = 0;
         },
         Reason::invalidSchema},
        {"foreign product and http",
         [](auto &m) {
             m.product = "other";
             m.downloadURL = "http://downloads.example/x.zip";
         },
         Reason::wrongProduct},
        {"product in capitals", [](auto &m) { m.product = "Tavrin"; }, Reason::wrongProduct},
        {"build 0", [](auto &m) { m.build = 0; }, Reason::invalidVersion},
        {"build -1", [](auto &m) { m.build = -1; }, Reason::invalidVersion},
        {"empty version", [](auto &m) { m.version = ""; }, Reason::invalidVersion},
        {"blank version", [](auto &m) { m.version = " "; }, Reason::invalidVersion},
        {"letters and dots", [](auto &m) { m.version = "2.3.0b1"; }, std::nullopt},
        {"64 characters", [](auto &m) { m.version = std::string(64, '1'); }, std::nullopt},
        {"65 characters", [](auto &m) { m.version = std::string(65, '1'); }, Reason::invalidVersion},
        {"line feed", [](auto &m) { m.version = "2.3\n0"; }, Reason::invalidVersion},
        {"right-to-left override", [](auto &m) { m.version = "2.3\u202e0"; }, Reason::invalidVersion},
        {"full-width digit", [](auto &m) { m.version = "2.\uff13"; }, Reason::invalidVersion},
        {"empty version and bad address",
         [](auto &m) {
             m.version = "";
             m.downloadURL = "ftp://x";
         },
         Reason::invalidVersion},
        {"http", url("http://downloads.example/x.zip"), Reason::invalidDownloadURL},
        {"scheme in capitals", url("HTTPS://downloads.example/x.zip"), Reason::invalidDownloadURL},
        {"host in capitals", url("https://DOWNLOADS.Example/x.zip"), std::nullopt},
        {"port", url("https://downloads.example:8443/x.zip"), std::nullopt},
        {"no host", url("https:/downloads.example/x.zip"), Reason::invalidDownloadURL},
        {"empty host", url("https:///x.zip"), Reason::invalidDownloadURL},
        {"host not allowed", url("https://evil.example/x.zip"), Reason::invalidDownloadURL},
        {"allowed host as user information", url("https://downloads.example@evil.example/x.zip"),
         Reason::invalidDownloadURL},
        {"allowed host as password", url("https://x:downloads.example@evil.example/x.zip"),
         Reason::invalidDownloadURL},
        {"allowed host as a subdomain", url("https://downloads.example.evil.example/x.zip"),
         Reason::invalidDownloadURL},
        {"allowed host as a suffix", url("https://evildownloads.example/x.zip"), Reason::invalidDownloadURL},
        {"trailing dot", url("https://downloads.example./x.zip"), Reason::invalidDownloadURL},
        {"IPv6 literal", url("https://[::1]/x.zip"), Reason::invalidDownloadURL},
        {"IPv4 literal", url("https://127.0.0.1/x.zip"), Reason::invalidDownloadURL},
        {"encoded host", url("https://downloads%2Eexample/x.zip"), Reason::invalidDownloadURL},
        {"backslash trick", url("https://evil.example\\@downloads.example/x.zip"),
         Reason::invalidDownloadURL},
        {"unparsable", url("https://downloads.example/a b.zip"), Reason::invalidDownloadURL},
        {"digest in capitals", sha(std::string(64, 'F')), std::nullopt},
        {"digest of 63", sha(hex64.substr(1)), Reason::invalidChecksum},
        {"digest of 65", sha(hex64 + "a"), Reason::invalidChecksum},
        {"digest with g", sha(hex64.substr(1) + "g"), Reason::invalidChecksum},
        {"digest with a blank", sha(hex64.substr(1) + " "), Reason::invalidChecksum},
        {"empty digest", sha(""), Reason::invalidChecksum},
        {"full-width digits", sha([] {
             std::string s;
             for (int i = 0; i < 64; ++i)
                 s += "\uff11";
             return s;
         }()),
         Reason::invalidChecksum},
        {"Arabic-Indic digits", sha([] {
             std::string s;
             for (int i = 0; i < 32; ++i)
                 s += "\u0661";
             return s;
         }()),
         Reason::invalidChecksum},
    };
    for (const auto &c : cases) {
        auto manifest = valid();
        c.edit(manifest);
        EXPECT_EQ(failure(manifest), c.expected) << c.name;
    }
}

TEST(NativeUpdatePolicy, ANewerBuildIsStrictlyGreater) {
    auto manifest = valid();
    EXPECT_TRUE(NativeUpdatePolicy::isNewer(manifest, 40));
    EXPECT_TRUE(NativeUpdatePolicy::isNewer(manifest, 0));
    EXPECT_FALSE(NativeUpdatePolicy::isNewer(manifest, 41));
    EXPECT_FALSE(NativeUpdatePolicy::isNewer(manifest, 42));
    manifest.build = INT64_MAX;
    EXPECT_TRUE(NativeUpdatePolicy::isNewer(manifest, INT64_MAX - 1));
}

class FailureDescriptions : public ::testing::Test {
protected:
    void TearDown() override { UpdaterLanguage::setMainBundle(false, {}); }
};

TEST_F(FailureDescriptions, FollowTheApplicationsLanguage) {
    const NativeUpdatePolicy::Failure english(Reason::invalidDownloadURL);
    EXPECT_EQ(english.description(), "The update download address is invalid.");
    EXPECT_EQ(english.domain(), NativeUpdatePolicy::Failure::errorDomain);

    UpdaterLanguage::setMainBundle(true, {"zh-Hans"});
    EXPECT_EQ(NativeUpdatePolicy::Failure(Reason::invalidSchema).description(), "更新清单版本不受支持。");
    UpdaterLanguage::setMainBundle(true, {"zh-Hant"});
    EXPECT_EQ(NativeUpdatePolicy::Failure(Reason::invalidChecksum).description(), "更新套件檢查碼無效。");

    // Distinct reasons, distinct codes; equality is by reason.
    EXPECT_NE(NativeUpdatePolicy::Failure(Reason::wrongProduct).code(),
              NativeUpdatePolicy::Failure(Reason::invalidVersion).code());
    EXPECT_EQ(NativeUpdatePolicy::Failure(Reason::wrongProduct),
              NativeUpdatePolicy::Failure(Reason::wrongProduct));
}

} // namespace
} // namespace Ruskell
