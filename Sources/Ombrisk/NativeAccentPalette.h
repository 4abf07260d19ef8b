#pragma once

#include "Base/EnumTable.h"
#include "Ombrisk/NativeAppearanceLanguage.h"
#include "Ombrisk/RgbaColor.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Ombrisk {

// The six accent palettes the user picks from. The choice lives in user defaults under the
// palette's raw value and is read afresh by every accent-coloured view, so a change shows wherever
// something is next drawn.
class NativeAccentPalette {
public:
    // In the order every palette list shows them.
    enum class Case { terracotta, coral, amber, forest, ocean, violet };
    static constexpr std::size_t caseCount = 6;
    static const NativeAccentPalette terracotta, coral, amber, forest, ocean, violet;

    // The string stored under a user-defaults key; none when the key is missing or holds a value
    // of another type.
    using DefaultsReader = std::function<std::optional<std::string>(std::string_view key)>;

    static constexpr std::string_view standardDefaultsKey = "appearance.accentPalette";

    constexpr explicit NativeAccentPalette(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    static const std::array<NativeAccentPalette, caseCount> &allCases();
    // Exact match only: "Ocean" is not a palette.
    static std::optional<NativeAccentPalette> fromRawValue(std::string_view rawValue);
    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }

    // The stored palette, or `fallback` when nothing usable is stored; the store is read on every
    // call and left as it is.
    static NativeAccentPalette current(NativeAccentPalette fallback, std::string_view defaultsKey,
                                       const DefaultsReader &defaults);

    // Calibrated (generic) RGB fractions, opaque.
    RgbaColor color() const;

    std::string_view title(NativeAppearanceLanguage language) const;
    // For a language code, or "system" for the user's language.
    std::string_view title(std::string_view languageCode) const;
    std::string_view title() const;

    friend constexpr bool operator==(NativeAccentPalette, NativeAccentPalette) = default;

private:
    Case value_;
};

inline constexpr NativeAccentPalette NativeAccentPalette::terracotta{Case::terracotta};
inline constexpr NativeAccentPalette NativeAccentPalette::coral{Case::coral};
inline constexpr NativeAccentPalette NativeAccentPalette::amber{Case::amber};
inline constexpr NativeAccentPalette NativeAccentPalette::forest{Case::forest};
inline constexpr NativeAccentPalette NativeAccentPalette::ocean{Case::ocean};
inline constexpr NativeAccentPalette NativeAccentPalette::violet{Case::violet};

} // namespace Ombrisk

template <> struct std::hash<Ombrisk::NativeAccentPalette> : Base::EnumHash<Ombrisk::NativeAccentPalette> {};
