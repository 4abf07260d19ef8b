/*
 * Reduces a language code to one of three title languages, taking the user's locale from ICU when
 * the code is "system".
 */
#include "Ombrisk/NativeAppearanceLanguage.h"

#include "Base/Text.h"
#include "Base/UserLocale.h"

namespace Ombrisk {

NativeAppearanceLanguage NativeAppearanceLanguage::from(std::string_view code,
                                                        std::span<const std::string> preferredLanguages) {
    if (code == "system")
        code = preferredLanguages.empty() ? std::string_view("en")
                                          : std::string_view(preferredLanguages.front());
    // Only lower-cased, not normalised: "zh_HK" has no hyphen before "hk" and stays simplified.
    const std::string lowered = Base::Text::lowercased(code);
    if (!lowered.starts_with("zh"))
        return english;
    // Markers are searched anywhere in the code, so "zh-Hans-HK" is traditional through "-hk"
    // despite naming Hans.
    for (std::string_view marker : {"hant", "-tw", "-hk", "-mo"})
        if (lowered.find(marker) != std::string::npos)
            return traditional;
    return simplified;
}

NativeAppearanceLanguage NativeAppearanceLanguage::from(std::string_view code) {
    // The locale is looked up only for "system"; other codes never reach the list, so an empty one
    // will do.
    if (code != "system")
        return from(code, {});
    return from(code, preferredLanguages());
}

std::vector<std::string> NativeAppearanceLanguage::preferredLanguages() {
    UErrorCode status = U_ZERO_ERROR;
    const std::string tag =
        Base::UserLocale::icuLocale(Base::UserLocale::Category::messages).toLanguageTag<std::string>(status);
    // "und" is the tag for an undetermined language; the empty list makes "system" resolve to
    // "en".
    if (U_FAILURE(status) || tag.empty() || tag == "und")
        return {};
    return {tag};
}

} // namespace Ombrisk
