#include "UpdaterFixture.h"

#include "Ruskell/NativeReleaseNotes.h"

#include <gmock/gmock.h>

namespace Ruskell {
namespace {

using Kind = NativeUpdateState::Kind;
using testing::ElementsAre;

// One row of the table: serve arranges what the server answers, and the other members say how the
// check must end.
struct CheckCase {
    const char *name;
    std::function<void(const UpdaterFixture &)> serve;
    Kind kind;
    // Null where the exact wording is not pinned down; the number of alerts and the match between
    // alert and state are still tested.
    const char *message;

    // GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
    // instead of the object's bytes.
    friend void PrintTo(const CheckCase &c, std::ostream *out) { *out << c.name; }
};

// Each row breaks one thing. The oversized body is 1024 * 1024 + 1 = 1,048,577 bytes, one past the
// limit, and the last row serves nothing, so the server's own 404 is the answer.
const CheckCase checkCases[] = {
    {"NotNewer", [](auto &t) { t.serveManifest(UpdaterFixture::manifest(40)); }, Kind::current,
     "Tavrin 已经是最新版本。"},
    {"AnotherProduct", [](auto &t) { t.serveManifest(UpdaterFixture::with("product", "other")); },
     Kind::failed, "检查更新失败：更新包不属于当前应用。"},
    {"BadSchema", [](auto &t) { t.serveManifest(UpdaterFixture::with("schemaVersion", 2)); }, Kind::failed,
     "检查更新失败：更新清单版本不受支持。"},
    {"UndecodableBody", [](auto &t) { t.serveBytes("{\"schemaVersion\": 1"); }, Kind::failed, nullptr},
    {"HostOutsideTheSet",
     [](auto &t) {
         // Still https, so the host alone has to cause the refusal.
         t.serveManifest(UpdaterFixture::with("downloadURL", "https://elsewhere.example/Tavrin-2.0.zip"));
     },
     Kind::failed, "检查更新失败：更新下载地址无效。"},
    {"HttpAddress",
     [](auto &t) {
         // Here the scheme is what has to cause the refusal, with the same message as for a
         // foreign host.
         t.serveManifest(UpdaterFixture::with("downloadURL", "http://downloads.orvane.com/Tavrin-2.0.zip"));
     },
     Kind::failed, "检查更新失败：更新下载地址无效。"},
    {"RedirectToHttp", [](auto &t) { t.redirectManifest("http://downloads.orvane.com/other.json"); },
     Kind::failed, "检查更新失败：更新服务器转向了不允许的地址：http://downloads.orvane.com/other.json"},
    {"RedirectToAnotherHost", [](auto &t) { t.redirectManifest("https://elsewhere.example/other.json"); },
     Kind::failed, "检查更新失败：更新服务器转向了不允许的地址：https://elsewhere.example/other.json"},
    {"OversizedManifest", [](auto &t) { t.serveBytes(std::string(1024 * 1024 + 1, ' ')); }, Kind::failed,
     "检查更新失败：更新清单过大（超过 1 MB）"},
    {"NoManifest", [](auto &) {}, Kind::failed, "检查更新失败：更新服务器的回应无效（HTTP 404）。"},
};

class CheckCases : public UpdaterFixture, public testing::WithParamInterface<CheckCase> {};

// A manual check that ends without an update says why in one alert and fetches nothing more.
TEST_P(CheckCases, EndWithTheirMessageAndDownloadNothing) {
    GetParam().serve(*this);
    check(true);
    EXPECT_EQ(updater_.state().kind, GetParam().kind);
    // An assertion rather than an expectation, because the lines below index the first alert.
    ASSERT_EQ(alertMessages().size(), 1u);
    if (GetParam().message) {
        EXPECT_EQ(alertMessages()[0], GetParam().message);
    }
    // A failure reads the same on the status line as in the alert, including for the row without a
    // fixed message.
    if (GetParam().kind == Kind::failed) {
        EXPECT_EQ(updater_.state().text, alertMessages()[0]);
    }
    // The two redirect rows aim at /other.json, one on the downloads host and one on the stranger,
    // so both are asked: a redirect that was followed before being refused would show up here.
    EXPECT_FALSE(requested(downloads, "/Tavrin-2.0.zip"));
    EXPECT_FALSE(requested(downloads, "/other.json"));
    EXPECT_FALSE(requested(stranger, "/other.json"));
    EXPECT_FALSE(updater_.availableManifest());
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Manifest, CheckCases, testing::ValuesIn(checkCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(UpdaterFixture, ANewerBuildIsOfferedWithItsNotes) {
    serveManifest(manifest());
    // Answers are button indexes: 1 is the second button in the list tested below.
    desktop_.alerts().answer(1); // later
    check(true);
    EXPECT_EQ(updater_.state(), (NativeUpdateState{Kind::available, "2.0"}));
    EXPECT_EQ(updater_.statusText(), "发现新版本 2.0");
    EXPECT_EQ(updater_.actionTitle(), "下载更新");
    ASSERT_EQ(desktop_.alerts().requests().size(), 1u);
    const auto alert = desktop_.alerts().requests()[0];
    EXPECT_EQ(alert.message, "Tavrin 2.0 可更新");
    EXPECT_EQ(alert.informativeText, "可以现在下载。下载并校验完成后，应用会询问是否重启完成更新。");
    EXPECT_THAT(alert.buttons, ElementsAre("下载更新", "稍后"));
    EXPECT_EQ(alert.accessoryText, "新功能\n• 更快 ");
    // Comparing with the renderer's own output ties the alert to it; the literal heading style on
    // the next line also catches a change in the renderer itself.
    EXPECT_EQ(alert.accessoryRichText,
              NativeReleaseNotes::render(manifest()["releaseNotes"].get<std::string>()).richText());
    EXPECT_THAT(alert.accessoryRichText, testing::HasSubstr("font-size:21pt;font-weight:bold\">新功能"));
    EXPECT_FALSE(requested(downloads, "/Tavrin-2.0.zip"));
}

// An offer whose alert the system could not show (too large a message, say) is never taken as a
// yes, and never passes in silence either: the status line says the offer was not shown.
TEST_F(UpdaterFixture, AnOfferThatCouldNotBeShownSaysSoOnTheStatusLine) {
    serveManifest(manifest());
    updater_.setAutomaticallyChecksForUpdates(true);
    for (const bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "manual" : "automatic");
        now_ += 2 * 24 * 3600; // an automatic check prompts again
        desktop_.alerts().answer(Platform::Alerts::notShown);
        check(manual);
        // The failed state may arrive after check returns, hence the wait.
        ASSERT_TRUE(TestSupport::waitFor([&] { return updater_.state().kind == Kind::failed; }));
        EXPECT_EQ(updater_.statusText(), "发现新版本 2.0，但无法显示更新提示。");
        // The button goes back to checking, so pressing it cannot start a download nobody agreed
        // to.
        EXPECT_EQ(updater_.actionTitle(), "检查更新");
    }
    EXPECT_EQ(alertMessages(), std::vector<std::string>(2, "Tavrin 2.0 可更新"));
    EXPECT_FALSE(requested(downloads, "/Tavrin-2.0.zip"));
}

// A manual check raises one alert for each of these two endings; an automatic one changes only the
// state.
TEST_F(UpdaterFixture, AutomaticChecksSayNothingOnFailureOrWhenCurrent) {
    serveManifest(manifest(40));
    check(false);
    EXPECT_EQ(updater_.state().kind, Kind::current);
    serveManifest(UpdaterFixture::with("product", "other"));
    check(false);
    EXPECT_EQ(updater_.state().kind, Kind::failed);
    EXPECT_TRUE(alertMessages().empty());
}

// The updater speaks English unless the main bundle declares its localisations; then the user's
// languages choose, and the declared list (English first) answers for a user with none of them.
TEST_F(UpdaterFixture, TheLanguageIsTheMainBundlesChoice) {
    using Array = SystemValues::PlistValue::Array;
    struct Case {
        const char *name;
        std::optional<SystemValues::PlistValue> localizations;
        std::vector<std::string> languages;
        UpdaterLanguage expected;
    };
    const Array declared{"en", "zh-Hans", "zh-Hant"};
    // Text instead of an array counts as undeclared. In the third row "fr" is not declared and is
    // passed over, then "zh-Hant-TW" matches "zh-Hant" before "en" gets its turn.
    for (const auto &c : std::vector<Case>{
             {"undeclared", std::nullopt, {"zh-Hans"}, UpdaterLanguage::english},
             {"declared as text", SystemValues::PlistValue("zh-Hans"), {"zh-Hans"}, UpdaterLanguage::english},
             {"user's first known language",
              declared,
              {"fr", "zh-Hant-TW", "en"},
              UpdaterLanguage::traditional},
             {"simplified", declared, {"zh-Hans-CN"}, UpdaterLanguage::simplified},
             {"none of the user's", declared, {"fr", "de"}, UpdaterLanguage::english}}) {
        SCOPED_TRACE(c.name);
        // Built afresh on each pass, so the undeclared case carries no localisations key.
        SystemValues::PlistValue::Dictionary info{{"CFBundleIdentifier", configuration().bundleIdentifier}};
        if (c.localizations)
            info["CFBundleLocalizations"] = *c.localizations;
        desktop_.bundles().add("/Applications/Tavrin.app", info);
        desktop_.settings().languages = c.languages;
        NativeUpdater::adoptMainBundleLanguage(desktop_);
        EXPECT_EQ(UpdaterLanguage::current(), c.expected);
    }
    // Back to simplified Chinese, which the texts expected by the other tests are written in.
    UpdaterLanguage::setMainBundle(true, {"zh-Hans"});
}

} // namespace
} // namespace Ruskell
