#pragma once

#include "Ruskell/UpdaterLanguage.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Ruskell {

// Every text the updater shows is written in Simplified Chinese and passes through here. With a
// list of language identifiers (even an empty one) the list decides the language, without one the
// running application's bundle does. A text that is not in the tables comes back unchanged.
std::string updaterCopy(std::string_view text,
                        const std::optional<std::vector<std::string>> &preferredLanguages);
std::string updaterCopy(std::string_view text, UpdaterLanguage language);

// Source text -> English and source text -> Traditional Chinese: the same 36 keys in both, built
// once and only read afterwards, so any thread may use them.
const std::unordered_map<std::string_view, std::string_view> &updaterEnglish();
const std::unordered_map<std::string_view, std::string_view> &updaterTraditionalChinese();

// Replaces each "%@" of a template, left to right, by the next argument, verbatim. Inserted text
// is never scanned again, so a "%@" or "%s" inside a version string from the network stays as it
// is. Placeholders without an argument are left in place; extra arguments are ignored.
std::string fillPlaceholders(std::string_view templateText,
                             std::initializer_list<std::string_view> arguments);

} // namespace Ruskell
