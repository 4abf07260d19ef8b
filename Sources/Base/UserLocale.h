#pragma once

#include <functional>
#include <string>

#include <unicode/locid.h>

namespace Base {

// The user's locale for ICU, read from the environment as POSIX says: the first of LC_ALL, the
// category's own variable and LANG that is set and not empty. ICU's default locale is not that: it
// takes a set-but-empty LC_ALL as a choice and never reaches LANG, so `LC_ALL= LANG=zh_CN.UTF-8`
// would give the root locale.
class UserLocale {
public:
    enum class Category { messages, collation };
    // One variable's value; nullptr when it is not set.
    using Environment = std::function<const char *(const char *name)>;

    // The POSIX locale name in force for `category` ("zh_CN.UTF-8"); "" when none is set.
    static std::string posixName(Category category, const Environment &environment);
    // That name as an ICU locale, converted as ICU converts its own: the codeset dropped, a modifier
    // made a variant (sr_RS@latin → sr_RS_LATIN). The POSIX locale (C, POSIX, C.UTF-8, nothing set)
    // is en_US_POSIX.
    static icu::Locale icuLocale(Category category, const Environment &environment);
    // The same with this process's environment.
    static icu::Locale icuLocale(Category category);
};

} // namespace Base
