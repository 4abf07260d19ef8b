#include "Ruskell/UpdaterCopy.h"
#include "Ruskell/UpdaterLanguage.h"

#include <gtest/gtest.h>

namespace Ruskell {
namespace {

using Languages = std::vector<std::string>;

TEST(UpdaterLanguage, TheFirstEnglishOrChineseIdentifierDecides) {
    const struct {
        Languages identifiers;
        UpdaterLanguage::Value expected;
    } cases[] = {
        {{"fr-FR", "zh-Hant-TW"}, UpdaterLanguage::traditional},
        {{"de-DE"}, UpdaterLanguage::english},
        {{}, UpdaterLanguage::english},
        {{"zh_TW"}, UpdaterLanguage::traditional},
        {{"ZH-HK"}, UpdaterLanguage::traditional},
        {{"zh-MO"}, UpdaterLanguage::traditional},
        {{"zh-Hant"}, UpdaterLanguage::traditional},
        {{"zh-Hans-HK"}, UpdaterLanguage::traditional}, // the region wins over the script
        {{"zh-Hans"}, UpdaterLanguage::simplified},
        {{"zh-SG"}, UpdaterLanguage::simplified},
        {{"zh"}, UpdaterLanguage::simplified},
        {{"ja", "zh"}, UpdaterLanguage::simplified},
        {{"english", "zh-Hans"}, UpdaterLanguage::simplified}, // not "en" nor "en-…"
        {{"zhx", "ent", "en_GB"}, UpdaterLanguage::english},
        {{"EN", "zh-Hant"}, UpdaterLanguage::english},
        {{"en-US", "zh-Hant"}, UpdaterLanguage::english},
    };
    for (const auto &c : cases) {
        std::string list;
        for (const auto &id : c.identifiers)
            list += id + " ";
        EXPECT_EQ(UpdaterLanguage::resolve(c.identifiers), c.expected) << list;
    }
}

TEST(UpdaterLanguage, CodesKeyTheNotesAndPages) {
    EXPECT_EQ(UpdaterLanguage(UpdaterLanguage::english).code(), "en");
    EXPECT_EQ(UpdaterLanguage(UpdaterLanguage::simplified).code(), "zh-Hans");
    EXPECT_EQ(UpdaterLanguage(UpdaterLanguage::traditional).code(), "zh-Hant");
}

TEST(UpdaterLanguage, ABundleWithoutDeclaredLocalizationsIsEnglish) {
    EXPECT_EQ(UpdaterLanguage::forBundle(false, {"zh-Hans"}), UpdaterLanguage::english);
    EXPECT_EQ(UpdaterLanguage::forBundle(true, {"zh-Hans"}), UpdaterLanguage::simplified);
    EXPECT_EQ(UpdaterLanguage::forBundle(true, {"zh-Hant"}), UpdaterLanguage::traditional);
    EXPECT_EQ(UpdaterLanguage::forBundle(true, {}), UpdaterLanguage::english);
}

// Restores the process-wide bundle language after a test changed it.
class MainBundleLanguage : public ::testing::Test {
protected:
    void TearDown() override { UpdaterLanguage::setMainBundle(false, {}); }
};

TEST_F(MainBundleLanguage, TextsWithoutAListFollowTheMainBundle) {
    EXPECT_EQ(UpdaterLanguage::current(), UpdaterLanguage::english);
    EXPECT_EQ(updaterCopy("检查更新", std::nullopt), "Check for Updates");

    UpdaterLanguage::setMainBundle(true, {"zh-Hans"});
    EXPECT_EQ(updaterCopy("检查更新", std::nullopt), "检查更新");
    // A list, even an empty one, overrides the bundle.
    EXPECT_EQ(updaterCopy("检查更新", Languages{}), "Check for Updates");
    EXPECT_EQ(updaterCopy("检查更新", Languages{"zh-TW"}), "檢查更新");

    UpdaterLanguage::setMainBundle(false, {"zh-Hans"});
    EXPECT_EQ(updaterCopy("检查更新", std::nullopt), "Check for Updates");
}

TEST(UpdaterCopy, TranslatesKeysAndPassesOtherTextsThrough) {
    EXPECT_EQ(updaterCopy("检查更新失败：%@", Languages{"en"}), "Update check failed: %@");
    EXPECT_EQ(updaterCopy("检查更新失败：%@", Languages{"zh-Hant"}), "檢查更新失敗：%@");
    EXPECT_EQ(updaterCopy("检查更新失败：%@", Languages{"zh-Hans"}), "检查更新失败：%@");
    EXPECT_EQ(updaterCopy("无法替换当前应用，请确认应用位于“应用程序”文件夹且当前用户有写入权限。",
                          Languages{"zh-HK"}),
              "無法取代目前的 App，請確認 App 位於「應用程式」資料夾，且目前使用者具有寫入權限。");
    // A filled-in message is not a key; neither is a near miss.
    for (const auto &languages : {Languages{"en"}, Languages{"zh-Hans"}, Languages{"zh-Hant"}}) {
        EXPECT_EQ(updaterCopy("检查更新失败：timeout", languages), "检查更新失败：timeout");
        EXPECT_EQ(updaterCopy("检查更新 ", languages), "检查更新 ");
        EXPECT_EQ(updaterCopy("", languages), "");
    }
}

TEST(UpdaterCopy, BothTablesCoverTheSameTextsWithTheSamePlaceholders) {
    const auto &english = updaterEnglish();
    const auto &traditional = updaterTraditionalChinese();
    ASSERT_EQ(english.size(), 40u);
    ASSERT_EQ(traditional.size(), 40u);
    const auto placeholders = [](std::string_view text) {
        std::size_t count = 0;
        for (auto at = text.find("%@"); at != std::string_view::npos; at = text.find("%@", at + 2))
            ++count;
        return count;
    };
    for (const auto &[source, translation] : english) {
        ASSERT_TRUE(traditional.contains(source)) << source;
        EXPECT_EQ(placeholders(translation), placeholders(source)) << source;
        EXPECT_EQ(placeholders(traditional.at(source)), placeholders(source)) << source;
    }
    EXPECT_EQ(english.at("正在准备重启…"), "Preparing to restart\u2026");
    EXPECT_EQ(english.at("已经是最新版本"), "You're up to date");
    EXPECT_EQ(english.at("本次更新"), "What's New");
}

TEST(FillPlaceholders, SubstitutesLeftToRightWithoutRescanning) {
    const struct {
        std::string_view templateText;
        std::initializer_list<std::string_view> arguments;
        std::string_view expected;
    } cases[] = {
        {"%@ %@ is available", {"Tavrin", "2.3.0"}, "Tavrin 2.3.0 is available"},
        {"版本 %@（%@）", {"2.3.0", "41"}, "版本 2.3.0（41）"},
        // Outside text with directives is inserted verbatim and never expanded.
        {"发现新版本 %@", {"%@%s%n%d"}, "发现新版本 %@%s%n%d"},
        {"%@ %@ 可更新", {"%@", "1.0"}, "%@ 1.0 可更新"},
        {"%@ and %@", {"one"}, "one and %@"},
        {"%@", {"a", "b"}, "a"},
        {"100% sure", {"x"}, "100% sure"},
        {"%%@", {"x"}, "%x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fillPlaceholders(c.templateText, c.arguments), c.expected) << c.templateText;
}

} // namespace
} // namespace Ruskell
