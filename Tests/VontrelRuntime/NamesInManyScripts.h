/*
 * Holds one table of application names with the initial expected for each, so that a test can add
 * the names as applications and check the badges against the same rows.
 */
#pragma once

#include <string>
#include <vector>

namespace SwitcherTesting {

// An application name in one script and the initial its transliteration gives ("" where the
// transliterator has no rules for the script).
struct NameInScript {
    std::string script;
    // Has to differ from row to row: the initials tests key their maps by name, and a repeated one
    // would overwrite the earlier row's initial.
    std::string name;
    std::string initial;
};

inline const std::vector<NameInScript> &namesInManyScripts() {
    // Built once, on the first call; the returned reference stays valid until the program's static
    // objects are destroyed.
    static const std::vector<NameInScript> names = {
        {"Han", "微信", "W"},         {"Hiragana", "さくら", "S"},  {"Katakana", "カメラ", "K"},
        {"Hangul", "한글", "H"},      {"Cyrillic", "Почта", "P"},   {"Greek", "Αλφα", "A"},
        {"Thai", "ไลน์", "L"},         {"Arabic", "بريد", "B"},      {"Hebrew", "דואר", "D"},
        {"Devanagari", "हिंदी", "H"},  {"Bengali", "বাংলা", "B"},    {"Tamil", "தமிழ்", "T"},
        {"Telugu", "తెలుగు", "T"},     {"Kannada", "ಕನ್ನಡ", "K"},     {"Malayalam", "മലയാളം", "M"},
        {"Gujarati", "ગુજરાતી", "G"},  {"Gurmukhi", "ਪੰਜਾਬੀ", "P"},   {"Oriya", "ଓଡ଼ିଆ", "O"},
        {"Armenian", "Հայերեն", "H"}, {"Georgian", "ქართული", "K"}, {"Ethiopic", "ሰላም", "S"},
        {"Thaana", "ދިވެހި", "D"},       {"Syriac", "ܣܘܪܝܝܐ", "S"},    {"Bopomofo", "ㄅㄆㄇ", "B"},
        {"Myanmar", "မြန်မာ", "M"},    {"Khmer", "ភាសាខ្មែរ", ""},
    };
    return names;
}

} // namespace SwitcherTesting
