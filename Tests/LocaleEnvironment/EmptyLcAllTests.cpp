// Run by CTest with LC_ALL set but empty and LANG=zh_CN.UTF-8 (CMakeLists.txt beside this file).
#include "Ombrisk/NativeAppearanceLanguage.h"
#include "VontrelCore/RecentApps.h"

#include <gtest/gtest.h>

#include <cstdlib>

using Ombrisk::NativeAppearanceLanguage;
using VontrelCore::AppEntry;

TEST(EmptyLcAll, LangGivesTheSystemLanguageAndTheNameOrder) {
    ASSERT_STREQ(std::getenv("LC_ALL"), "");
    ASSERT_STREQ(std::getenv("LANG"), "zh_CN.UTF-8");

    EXPECT_EQ(NativeAppearanceLanguage::preferredLanguages(), std::vector<std::string>{"zh-CN"});
    EXPECT_EQ(NativeAppearanceLanguage::from("system"), NativeAppearanceLanguage::simplified);

    // Pinyin order puts 阿 (ā) before 北 (běi); the root order, by code point here, the other way.
    const auto ordered = VontrelCore::RecentApps().ordered({AppEntry(1, "北京"), AppEntry(2, "阿里")});
    ASSERT_EQ(ordered.size(), 2u);
    EXPECT_EQ(ordered[0].name(), "阿里");
    EXPECT_EQ(ordered[1].name(), "北京");
}
