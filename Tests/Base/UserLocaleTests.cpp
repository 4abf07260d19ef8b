/*
 * Checks which environment variable decides the user's locale and how its value is turned into an
 * ICU locale. The environment is passed in as a lookup function, so each row brings its own
 * variables and the process environment is neither read nor changed.
 */
#include "Base/UserLocale.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

using Base::UserLocale;
using Category = UserLocale::Category;

namespace {

// The variables of a shell-style assignment list ("LC_ALL= LANG=zh_CN.UTF-8").
std::map<std::string, std::string> variables(const std::string &assignments) {
    std::map<std::string, std::string> out;
    std::istringstream words(assignments);
    // Splits at the first "=", so "LC_ALL=" is stored as set but empty, the case under test.
    for (std::string word; words >> word;)
        out[word.substr(0, word.find('='))] = word.substr(word.find('=') + 1);
    return out;
}

} // namespace

TEST(UserLocale, AnEmptyVariableCountsAsUnset) {
    struct Case {
        const char *environment;
        Category category;
        const char *posixName, *icuName;
    };
    // LC_ALL wins over the category's own variable, which wins over LANG. The two rows with equal
    // variables differ only in category and yield zh_TW and sv_SE.
    const Case cases[] = {
        {"LC_ALL= LANG=zh_CN.UTF-8", Category::collation, "zh_CN.UTF-8", "zh_CN"},
        {"LC_ALL= LC_MESSAGES= LANG=zh_CN.UTF-8", Category::messages, "zh_CN.UTF-8", "zh_CN"},
        {"LC_ALL=de_DE.UTF-8 LC_MESSAGES=fr_FR LANG=ja_JP", Category::messages, "de_DE.UTF-8", "de_DE"},
        {"LC_MESSAGES=zh_TW.UTF-8 LC_COLLATE=sv_SE LANG=en_GB", Category::messages, "zh_TW.UTF-8", "zh_TW"},
        {"LC_MESSAGES=zh_TW.UTF-8 LC_COLLATE=sv_SE LANG=en_GB", Category::collation, "sv_SE", "sv_SE"},
        {"LANG=sr_RS.UTF-8@latin", Category::messages, "sr_RS.UTF-8@latin", "sr_RS_LATIN"},
        {"", Category::messages, "", "en_US_POSIX"},
        {"LC_ALL= LC_COLLATE= LANG=", Category::collation, "", "en_US_POSIX"},
        {"LANG=C", Category::collation, "C", "en_US_POSIX"},
        {"LC_ALL=C.UTF-8", Category::messages, "C.UTF-8", "en_US_POSIX"},
        {"LC_COLLATE=POSIX LANG=zh_CN.UTF-8", Category::collation, "POSIX", "en_US_POSIX"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.environment);
        const auto set = variables(c.environment);
        const UserLocale::Environment environment = [&set](const char *name) -> const char * {
            const auto it = set.find(name);
            // Like getenv, null means unset; the pointer stays valid because the map outlives the
            // lookups.
            return it == set.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(UserLocale::posixName(c.category, environment), c.posixName);
        EXPECT_STREQ(UserLocale::icuLocale(c.category, environment).getName(), c.icuName);
    }
}
