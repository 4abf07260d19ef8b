#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Ruskell {

// The language of the updater's texts, of the change-log page and of the release notes. Everything
// else in the program speaks Simplified Chinese; only the updater follows the user's language.
class UpdaterLanguage {
public:
    enum Value { english, simplified, traditional };

    constexpr UpdaterLanguage(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // "en", "zh-Hans" or "zh-Hant": the key of the release notes and of the change-log page.
    std::string_view code() const;

    // The first English or Chinese identifier of the list decides ("zh_TW", "en-GB", "zh-Hant-HK"
    // …); identifiers of other languages are skipped; English when none matches.
    static UpdaterLanguage resolve(const std::vector<std::string> &identifiers);

    // The language of an application bundle. A bundle that does not declare its localisations
    // (an information dictionary without "CFBundleLocalizations" as a list of texts) is shown in
    // English whatever the user's languages; otherwise its preferred localisations decide.
    static UpdaterLanguage forBundle(bool declaresLocalizations,
                                     const std::vector<std::string> &preferredLocalizations);

    // Lower case (ASCII letters only, so no locale changes the result), every "_" as "-".
    static std::string normalized(std::string_view identifier);

    // The running application's language, as installed by `setMainBundle`; English until then.
    // Readable from any thread.
    static UpdaterLanguage current();
    // Called once at start by the run time with the facts of the main bundle.
    static void setMainBundle(bool declaresLocalizations,
                              const std::vector<std::string> &preferredLocalizations);

private:
    Value value_;
};

} // namespace Ruskell
