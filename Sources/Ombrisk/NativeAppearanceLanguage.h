#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Ombrisk {

// The language the appearance kit's titles are given in.
class NativeAppearanceLanguage {
public:
    enum class Value { english, simplified, traditional };
    static const NativeAppearanceLanguage english, simplified, traditional;

    constexpr explicit NativeAppearanceLanguage(Value value) : value_(value) {}
    constexpr Value value() const { return value_; }

    // "system" stands for the first of `preferredLanguages` ("en" when there is none). A code
    // beginning with "zh" is `traditional` when it names Hant or Taiwan, Hong Kong or Macau with a
    // hyphen ("zh-TW", "zh_Hant_TW", "zh-Hans-HK"), else `simplified`; anything else is `english`.
    static NativeAppearanceLanguage from(std::string_view code,
                                         std::span<const std::string> preferredLanguages);
    // The same with the process's preferred languages.
    static NativeAppearanceLanguage from(std::string_view code);

    // The user's languages, most preferred first, as language tags ("zh-Hant-TW"): here the
    // messages locale of the process's environment (Base::UserLocale).
    static std::vector<std::string> preferredLanguages();

    friend constexpr bool operator==(NativeAppearanceLanguage, NativeAppearanceLanguage) = default;

private:
    Value value_;
};

inline constexpr NativeAppearanceLanguage NativeAppearanceLanguage::english{Value::english};
inline constexpr NativeAppearanceLanguage NativeAppearanceLanguage::simplified{Value::simplified};
inline constexpr NativeAppearanceLanguage NativeAppearanceLanguage::traditional{Value::traditional};

} // namespace Ombrisk
