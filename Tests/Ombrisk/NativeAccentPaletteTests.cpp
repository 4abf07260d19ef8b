/*
 * Pins down how an accent palette is named, coloured, stored and titled, and how a language code
 * picks the wording. Palettes are listed by allCases() and looked up by raw value, while current()
 * gets its stored string through a reader callback, so lambdas play the store here. The two halves
 * meet in title(), which takes either a language code or a language value. The tests share no
 * state and can run in any order.
 */
#include "Ombrisk/NativeAccentPalette.h"

#include <gtest/gtest.h>

#include <map>
#include <unordered_set>

namespace {

using Ombrisk::NativeAccentPalette;
using Ombrisk::NativeAppearanceLanguage;
using Ombrisk::RgbaColor;

TEST(NativeAccentPalette, CasesRawValuesAndColours) {
    std::vector<std::string_view> rawValues;
    for (NativeAccentPalette palette : NativeAccentPalette::allCases()) {
        rawValues.push_back(palette.rawValue());
        EXPECT_EQ(NativeAccentPalette::fromRawValue(palette.rawValue()), palette);
        EXPECT_EQ(palette.id(), palette.rawValue());
        EXPECT_EQ(palette.color().alpha, 1.0);
    }
    EXPECT_EQ(rawValues,
              (std::vector<std::string_view>{"terracotta", "coral", "amber", "forest", "ocean", "violet"}));
    EXPECT_EQ(NativeAccentPalette::terracotta.color(), (RgbaColor{0.706, 0.357, 0.263, 1}));
    EXPECT_EQ(NativeAccentPalette::coral.color(), (RgbaColor{0.835, 0.267, 0.302, 1}));
    EXPECT_EQ(NativeAccentPalette::amber.color(), (RgbaColor{0.706, 0.424, 0.102, 1}));
    EXPECT_EQ(NativeAccentPalette::forest.color(), (RgbaColor{0.161, 0.455, 0.345, 1}));
    EXPECT_EQ(NativeAccentPalette::ocean.color(), (RgbaColor{0.125, 0.42, 0.682, 1}));
    EXPECT_EQ(NativeAccentPalette::violet.color(), (RgbaColor{0.408, 0.302, 0.655, 1}));
    // Lookup is case sensitive: "ocean" is found, "Ocean" is not.
    EXPECT_EQ(NativeAccentPalette::fromRawValue("Ocean"), std::nullopt);

    // begin() and end() come from two separate calls, so allCases() must hand out the same
    // sequence each time, not a fresh container by value. A set size of 6 shows that equality and
    // hashing keep the palettes apart.
    const std::unordered_set<NativeAccentPalette> distinct(NativeAccentPalette::allCases().begin(),
                                                           NativeAccentPalette::allCases().end());
    EXPECT_EQ(distinct.size(), 6u);
}

TEST(NativeAccentPalette, CurrentFallsBackForAnythingButAnExactRawValue) {
    // Each pair holds what the store returns and what current() must then give with violet as
    // fallback. Case and spaces are not tidied up, so "Ocean" and " ocean" both end in violet.
    const std::pair<std::optional<std::string>, NativeAccentPalette> cases[] = {
        {std::nullopt, NativeAccentPalette::violet}, // missing, or not a string
        {"ocean", NativeAccentPalette::ocean},       {"terracotta", NativeAccentPalette::terracotta},
        {"Ocean", NativeAccentPalette::violet},      {" ocean", NativeAccentPalette::violet},
        {"", NativeAccentPalette::violet},           {"magenta", NativeAccentPalette::violet},
    };
    for (const auto &[stored, expected] : cases) {
        std::string askedKey;
        // stored is a structured binding, which C++17 doesn't let a lambda capture by name, hence
        // the copy under a new name.
        const auto reader = [&askedKey, value = stored](std::string_view key) {
            askedKey = key;
            return value;
        };
        EXPECT_EQ(NativeAccentPalette::current(NativeAccentPalette::violet, "palette.key", reader), expected)
            << stored.value_or("(none)");
        EXPECT_EQ(askedKey, "palette.key");
    }
    // An empty reader is accepted and counts as nothing stored. Amber in place of violet shows
    // that the fallback is the caller's argument.
    EXPECT_EQ(NativeAccentPalette::current(NativeAccentPalette::amber,
                                           NativeAccentPalette::standardDefaultsKey, {}),
              NativeAccentPalette::amber);
    EXPECT_EQ(NativeAccentPalette::standardDefaultsKey, "appearance.accentPalette");
}

TEST(NativeAccentPalette, CurrentReadsTheStoreOnEveryCall) {
    std::map<std::string, std::string, std::less<>> store;
    const auto reader = [&](std::string_view key) -> std::optional<std::string> {
        const auto it = store.find(key);
        return it == store.end() ? std::nullopt : std::optional(it->second);
    };
    const auto current = [&] {
        return NativeAccentPalette::current(NativeAccentPalette::terracotta,
                                            NativeAccentPalette::standardDefaultsKey, reader);
    };
    // The store changes between three calls with the same reader and key, so a result cached by
    // current() would fail the later checks.
    EXPECT_EQ(current(), NativeAccentPalette::terracotta);
    store["appearance.accentPalette"] = "forest";
    EXPECT_EQ(current(), NativeAccentPalette::forest);
    store["appearance.accentPalette"] = "violet";
    EXPECT_EQ(current(), NativeAccentPalette::violet);
}

TEST(NativeAppearanceLanguage, FromLanguageCode) {
    // The edges matter here: "zh-HK" is traditional but "zh_HK" simplified, "zh-Hans-HK" is
    // traditional in spite of Hans, the capitals in "ZH-MO" make no difference, and "hant" without
    // zh is English.
    const std::pair<std::string_view, NativeAppearanceLanguage> cases[] = {
        {"zh-Hans", NativeAppearanceLanguage::simplified},
        {"zh", NativeAppearanceLanguage::simplified},
        {"zh-CN", NativeAppearanceLanguage::simplified},
        {"zh_HK", NativeAppearanceLanguage::simplified},
        {"zh-Hant", NativeAppearanceLanguage::traditional},
        {"zh-TW", NativeAppearanceLanguage::traditional},
        {"zh-HK", NativeAppearanceLanguage::traditional},
        {"zh_Hant_TW", NativeAppearanceLanguage::traditional},
        {"ZH-MO", NativeAppearanceLanguage::traditional},
        {"zh-Hans-HK", NativeAppearanceLanguage::traditional},
        {"en-GB", NativeAppearanceLanguage::english},
        {"ja", NativeAppearanceLanguage::english},
        {"", NativeAppearanceLanguage::english},
        {"hant", NativeAppearanceLanguage::english},
    };
    for (const auto &[code, expected] : cases)
        EXPECT_EQ(NativeAppearanceLanguage::from(code, {}), expected) << code;
}

TEST(NativeAppearanceLanguage, SystemFollowsTheFirstPreferredLanguage) {
    const auto from = [](std::vector<std::string> preferred) {
        return NativeAppearanceLanguage::from("system", preferred);
    };
    EXPECT_EQ(from({}), NativeAppearanceLanguage::english);
    EXPECT_EQ(from({"zh-Hant-TW", "en"}), NativeAppearanceLanguage::traditional);
    EXPECT_EQ(from({"zh-Hans-CN"}), NativeAppearanceLanguage::simplified);
    // Only the first entry counts: zh-Hans in second place doesn't win over en-US.
    EXPECT_EQ(from({"en-US", "zh-Hans"}), NativeAppearanceLanguage::english);
}

TEST(NativeAccentPalette, TitlesInThreeLanguages) {
    using P = NativeAccentPalette;
    EXPECT_EQ(P::ocean.title("zh-Hant"), "海藍");
    EXPECT_EQ(P::violet.title("zh-Hant"), "紫羅蘭");
    EXPECT_EQ(P::ocean.title("zh-Hans"), "海蓝");
    EXPECT_EQ(P::violet.title("zh-Hans"), "紫罗兰");
    EXPECT_EQ(P::ocean.title("en"), "Ocean");

    // These four have one Chinese title for both scripts; ocean and violet differ between them and
    // are checked separately above.
    const std::map<std::string_view, std::pair<std::string_view, std::string_view>> sharedChinese{
        {"terracotta", {"Terracotta", "陶土"}},
        {"coral", {"Coral", "珊瑚"}},
        {"amber", {"Amber", "琥珀"}},
        {"forest", {"Forest", "森林"}}};
    for (const auto &[raw, titles] : sharedChinese) {
        // The optional is dereferenced unchecked, so each key of the map must be a valid raw
        // value.
        const NativeAccentPalette palette = *P::fromRawValue(raw);
        EXPECT_EQ(palette.title(NativeAppearanceLanguage::english), titles.first);
        EXPECT_EQ(palette.title(NativeAppearanceLanguage::simplified), titles.second);
        EXPECT_EQ(palette.title(NativeAppearanceLanguage::traditional), titles.second);
    }
    EXPECT_EQ(P::violet.title("fr"), "Violet");
    // With no argument the title follows the system language, which isn't fixed here, so the
    // expected text is derived from it rather than written out.
    EXPECT_EQ(P::violet.title(), P::violet.title(NativeAppearanceLanguage::from("system")));
}

} // namespace
