#pragma once

#include "Base/Json.h"
#include "Ruskell/UpdaterLanguage.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Ruskell {

// The release manifest the update server publishes. Decoding checks only shape and types; whether
// the manifest may be acted on is `NativeUpdatePolicy::validate`.
struct NativeUpdateManifest {
    std::int64_t schemaVersion = 1;
    std::string product;
    std::string version; // short version string of the offered build
    std::int64_t build = 0;
    // Always a parsable URL in a decoded manifest; a manifest made in code is taken as given.
    std::string downloadURL;
    std::string sha256;                                                     // hexadecimal, either case
    std::optional<std::string> releaseNotes;                                // Markdown
    std::optional<std::map<std::string, std::string>> releaseNotesByLocale; // "en", "zh-Hans", "zh-Hant"

    // A manifest is a few kilobytes; anything past this is not one and is refused before parsing.
    static constexpr std::size_t maximumSize = 1024 * 1024;

    // Parses and decodes the bytes of a manifest; throws `Base::Json::DecodeError`.
    static NativeUpdateManifest decode(std::string_view bytes);

    Base::Json::Value toJson() const; // absent optionals are left out
    static NativeUpdateManifest fromJson(const Base::Json::Reader &reader);

    // The notes to show: the entry for the language when it has more than white space, else the
    // English entry under the same test, else "releaseNotes" as stored. Entries come back
    // untrimmed. Without a list of identifiers the running application's language decides.
    std::optional<std::string>
    localizedReleaseNotes(const std::optional<std::vector<std::string>> &preferredLanguages) const;
    std::optional<std::string> localizedReleaseNotes(UpdaterLanguage language) const;

    // All eight fields; the download address by its text.
    friend bool operator==(const NativeUpdateManifest &, const NativeUpdateManifest &) = default;
};

} // namespace Ruskell
