/*
 * Builds the localised version line: the dictionary overload extracts two optional texts and hands
 * them to the other, which fills the translated pattern.
 */
#include "Ruskell/NativeAppVersion.h"

#include "Ruskell/UpdaterCopy.h"

namespace Ruskell {

namespace {

constexpr std::string_view missing = "\u2014";

// Nothing is converted: a build stored as the number 41 counts as missing, only the string "41" is
// taken.
std::optional<std::string> text(const Base::Json::Value &dictionary, const char *key) {
    if (!dictionary.is_object())
        return std::nullopt;
    const auto found = dictionary.find(key);
    if (found == dictionary.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

} // namespace

std::string NativeAppVersion::displayText(const std::optional<std::string> &shortVersion,
                                          const std::optional<std::string> &build, UpdaterLanguage language) {
    // The values fill the pattern in order, version before build: "2.3.0" without a build gives
    // "2.3.0" and the dash.
    return fillPlaceholders(updaterCopy("版本 %@（%@）", language),
                            {shortVersion ? std::string_view(*shortVersion) : missing,
                             build ? std::string_view(*build) : missing});
}

std::string NativeAppVersion::displayText(const Base::Json::Value &infoDictionary, UpdaterLanguage language) {
    return displayText(text(infoDictionary, "CFBundleShortVersionString"),
                       text(infoDictionary, "CFBundleVersion"), language);
}

} // namespace Ruskell
