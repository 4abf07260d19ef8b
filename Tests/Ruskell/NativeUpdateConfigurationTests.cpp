#include "Ruskell/NativeAppVersion.h"
#include "Ruskell/NativeUpdateConfiguration.h"

#include "Base/Url.h"

#include <gtest/gtest.h>

namespace Ruskell {
namespace {

TEST(NativeUpdateConfiguration, ChangelogPageSitsAtTheManifestsSiteRoot) {
    NativeUpdateConfiguration configuration;
    const struct {
        std::string manifestURL;
        std::string language;
        std::optional<std::string> expected;
    } cases[] = {
        {"https://tavrin.example/downloads/latest.json", "en", "https://tavrin.example/changelog/"},
        {"https://tavrin.example/downloads/latest.json", "fr", "https://tavrin.example/changelog/"},
        {"https://tavrin.example/downloads/latest.json", "zh", "https://tavrin.example/zh/changelog/"},
        {"https://tavrin.example/downloads/latest.json", "zh-Hans", "https://tavrin.example/zh/changelog/"},
        {"https://tavrin.example/downloads/latest.json", "zh-Hant",
         "https://tavrin.example/zh-tw/changelog/"},
        {"https://tavrin.example/downloads/latest.json", "ZH_hk", "https://tavrin.example/zh-tw/changelog/"},
        {"https://tavrin.example/downloads/latest.json", "zh_TW", "https://tavrin.example/zh-tw/changelog/"},
        {"https://tavrin.example/downloads/latest.json", "zh-Hant-HK",
         "https://tavrin.example/zh-tw/changelog/"},
        // Only prefixes count here, unlike the language choice.
        {"https://tavrin.example/downloads/latest.json", "zh-Hans-HK",
         "https://tavrin.example/zh/changelog/"},
        {"https://tavrin.example/downloads/latest.json", "", "https://tavrin.example/changelog/"},
        {"https://tavrin.example:8443/site/downloads/latest.json", "en",
         "https://tavrin.example:8443/site/changelog/"},
        {"https://tavrin.example/downloads/latest.json?channel=beta#top", "zh",
         "https://tavrin.example/zh/changelog/"},
        {"https://tavrin.example/latest.json", "en", "https://tavrin.example/changelog/"},
        {"not a url", "en", std::nullopt},
    };
    for (const auto &c : cases) {
        configuration.manifestURL = c.manifestURL;
        EXPECT_EQ(configuration.changelogURL(c.language), c.expected) << c.manifestURL << " " << c.language;
    }
}

TEST(NativeUpdateConfiguration, StandardConfigurationComesFromTheBuildSettings) {
    const auto configuration = NativeUpdateConfiguration::standard();
    EXPECT_EQ(configuration.product, "tavrin");
    EXPECT_EQ(configuration.appName, "Tavrin");
    EXPECT_TRUE(configuration.isEnabled);
    EXPECT_FALSE(configuration.bundleIdentifier.empty());
    EXPECT_FALSE(configuration.teamIdentifier.empty());
    EXPECT_FALSE(configuration.allowedDownloadHosts.empty());
    const auto url = Base::Url::parse(configuration.manifestURL);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "https");
    EXPECT_TRUE(url->path.ends_with("/downloads/latest.json"));
    for (const auto &host : configuration.allowedDownloadHosts)
        EXPECT_EQ(Base::Url::parse("https://" + host + "/")->lowercasedHost(), host);
    EXPECT_EQ(configuration, NativeUpdateConfiguration::standard());
}

TEST(NativeAppVersion, ShowsVersionAndBuildWithDashesForWhatIsMissing) {
    using Base::Json::Value;
    const struct {
        Value info;
        UpdaterLanguage::Value language;
        std::string expected;
    } cases[] = {
        {{{"CFBundleShortVersionString", "2.3.0"}, {"CFBundleVersion", "41"}},
         UpdaterLanguage::simplified,
         "版本 2.3.0（41）"},
        {Value::object(), UpdaterLanguage::simplified, "版本 \u2014（\u2014）"},
        {{{"CFBundleShortVersionString", "2.3.0"}, {"CFBundleVersion", "41"}},
         UpdaterLanguage::english,
         "Version 2.3.0 (41)"},
        {{{"CFBundleShortVersionString", "2.3.0"}, {"CFBundleVersion", 41}},
         UpdaterLanguage::english,
         "Version 2.3.0 (\u2014)"},
        {{{"CFBundleShortVersionString", nullptr}, {"CFBundleVersion", "41"}},
         UpdaterLanguage::traditional,
         "版本 \u2014（41）"},
        {Value::array(), UpdaterLanguage::english, "Version \u2014 (\u2014)"},
        // Outside text is inserted as it stands.
        {{{"CFBundleShortVersionString", "%@"}, {"CFBundleVersion", "%s"}},
         UpdaterLanguage::english,
         "Version %@ (%s)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NativeAppVersion::displayText(c.info, c.language), c.expected) << c.info.dump();
}

} // namespace
} // namespace Ruskell
