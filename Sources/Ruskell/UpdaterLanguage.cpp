/*
 * Reduces lists of language identifiers to one of the three updater languages and keeps the choice
 * for the running application. Identifiers are normalised first, because the matching helpers
 * compare only lower-case text with hyphens. The result for the main bundle sits in one atomic,
 * written at start and read by later lookups.
 */
#include "Ruskell/UpdaterLanguage.h"

#include <atomic>

namespace Ruskell {

namespace {

std::atomic<UpdaterLanguage::Value> mainBundleLanguage{UpdaterLanguage::english};

// The hyphen check keeps longer codes apart: "en-gb" matches "en", but "eng" does not. The size
// comparison must come first, as it guards the index.
bool isLanguage(std::string_view identifier, std::string_view language) {
    return identifier == language || (identifier.size() > language.size() &&
                                      identifier.starts_with(language) && identifier[language.size()] == '-');
}

bool namesTraditionalScriptOrRegion(std::string_view identifier) {
    for (std::string_view marker : {"hant", "-tw", "-hk", "-mo"})
        if (identifier.find(marker) != std::string_view::npos)
            return true;
    return false;
}

} // namespace

std::string_view UpdaterLanguage::code() const {
    switch (value_) {
    case english:
        return "en";
    case simplified:
        return "zh-Hans";
    case traditional:
        return "zh-Hant";
    }
    return "en";
}

std::string UpdaterLanguage::normalized(std::string_view identifier) {
    std::string result(identifier);
    for (char &c : result) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '_')
            c = '-';
    }
    return result;
}

UpdaterLanguage UpdaterLanguage::resolve(const std::vector<std::string> &identifiers) {
    // List order is preference order: for "fr-FR", "zh_TW", "en" the first is skipped, the second
    // becomes "zh-tw" and returns traditional, and "en" is never reached.
    for (const auto &identifier : identifiers) {
        const auto id = normalized(identifier);
        if (isLanguage(id, "en"))
            return english;
        if (isLanguage(id, "zh"))
            return namesTraditionalScriptOrRegion(id) ? traditional : simplified;
    }
    return english;
}

UpdaterLanguage UpdaterLanguage::forBundle(bool declaresLocalizations,
                                           const std::vector<std::string> &preferredLocalizations) {
    // The explicit conversion gives both branches one type; the class and its enum convert into
    // each other, so a bare enumerator would be ambiguous.
    return declaresLocalizations ? resolve(preferredLocalizations) : UpdaterLanguage(english);
}

UpdaterLanguage UpdaterLanguage::current() {
    // Relaxed order is enough because the value stands alone and no other data is published
    // through it.
    return mainBundleLanguage.load(std::memory_order_relaxed);
}

void UpdaterLanguage::setMainBundle(bool declaresLocalizations,
                                    const std::vector<std::string> &preferredLocalizations) {
    mainBundleLanguage.store(forBundle(declaresLocalizations, preferredLocalizations),
                             std::memory_order_relaxed);
}

} // namespace Ruskell
