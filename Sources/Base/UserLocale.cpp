/*
 * Picks the locale name by POSIX precedence through a caller-supplied lookup, then converts that
 * name for ICU; the one-argument overload plugs in getenv.
 */
#include "Base/UserLocale.h"

#include <cstdlib>
#include <string_view>

namespace Base {

std::string UserLocale::posixName(Category category, const Environment &environment) {
    const char *own = category == Category::messages ? "LC_MESSAGES" : "LC_COLLATE";
    for (const char *variable : {"LC_ALL", own, "LANG"})
        if (const char *value = environment(variable); value && *value)
            return value;
    return {};
}

icu::Locale UserLocale::icuLocale(Category category, const Environment &environment) {
    const std::string name = posixName(category, environment);
    // Cuts at the codeset or modifier for the comparison only, so "C.UTF-8" is seen as "C"; any
    // other name goes to ICU whole.
    const std::string_view language = std::string_view(name).substr(0, name.find_first_of(".@"));
    if (language.empty() || language == "C" || language == "POSIX")
        return icu::Locale("en_US_POSIX");
    return icu::Locale::createCanonical(name.c_str());
}

icu::Locale UserLocale::icuLocale(Category category) {
    return icuLocale(category, [](const char *variable) -> const char * { return std::getenv(variable); });
}

} // namespace Base
