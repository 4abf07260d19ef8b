/*
 * Keeps everything known about a palette in one constant table and answers each query from it, by
 * palette or by raw string. The stored choice is read through a callback and turned back into a
 * palette by its raw string. The title overloads feed one another: no argument becomes "system", a
 * code becomes a language, and the language picks the column.
 */
#include "Ombrisk/NativeAccentPalette.h"

namespace Ombrisk {

namespace {

// The raw value is what user defaults hold, so changing one makes choices stored under it fall
// back to the default.
struct PaletteInfo {
    NativeAccentPalette value;
    std::string_view rawValue;
    RgbaColor color;
    std::string_view english;
    std::string_view simplified;
    std::string_view traditional;
};

using P = NativeAccentPalette;

constexpr Base::EnumTable<PaletteInfo, NativeAccentPalette::caseCount> palettes{{
    {P::terracotta, "terracotta", {0.706, 0.357, 0.263, 1}, "Terracotta", "陶土", "陶土"},
    {P::coral, "coral", {0.835, 0.267, 0.302, 1}, "Coral", "珊瑚", "珊瑚"},
    {P::amber, "amber", {0.706, 0.424, 0.102, 1}, "Amber", "琥珀", "琥珀"},
    {P::forest, "forest", {0.161, 0.455, 0.345, 1}, "Forest", "森林", "森林"},
    {P::ocean, "ocean", {0.125, 0.42, 0.682, 1}, "Ocean", "海蓝", "海藍"},
    {P::violet, "violet", {0.408, 0.302, 0.655, 1}, "Violet", "紫罗兰", "紫羅蘭"},
}};

} // namespace

const std::array<NativeAccentPalette, NativeAccentPalette::caseCount> &NativeAccentPalette::allCases() {
    return palettes.cases();
}

std::optional<NativeAccentPalette> NativeAccentPalette::fromRawValue(std::string_view rawValue) {
    return palettes.find(rawValue);
}

std::string_view NativeAccentPalette::rawValue() const {
    return palettes[*this].rawValue;
}

NativeAccentPalette NativeAccentPalette::current(NativeAccentPalette fallback, std::string_view defaultsKey,
                                                 const DefaultsReader &defaults) {
    // An empty reader counts as nothing stored; calling an empty std::function would throw.
    const std::optional<std::string> stored = defaults ? defaults(defaultsKey) : std::nullopt;
    if (!stored)
        return fallback;
    // Unknown text also gives the fallback: a stored "teal" matches no row.
    return fromRawValue(*stored).value_or(fallback);
}

RgbaColor NativeAccentPalette::color() const {
    return palettes[*this].color;
}

std::string_view NativeAccentPalette::title(NativeAppearanceLanguage language) const {
    switch (language.value()) {
    case NativeAppearanceLanguage::Value::simplified:
        return palettes[*this].simplified;
    case NativeAppearanceLanguage::Value::traditional:
        return palettes[*this].traditional;
    // English leaves the switch for the final return, which gives the function a result on every
    // path.
    case NativeAppearanceLanguage::Value::english:
        break;
    }
    return palettes[*this].english;
}

std::string_view NativeAccentPalette::title(std::string_view languageCode) const {
    return title(NativeAppearanceLanguage::from(languageCode));
}

std::string_view NativeAccentPalette::title() const {
    return title("system");
}

} // namespace Ombrisk
