#pragma once

#include <QString>

#include <string>

namespace Tavrin {

// The shell's one text lookup: the translation of `key` in the main bundle's table, else the key
// itself. The bundle ships no table (every text is written in the language it is shown in), so
// today the answer is the key; a table added to the bundle is read here and nowhere else.
std::string localized(const std::string &key);
// The same, for a label.
QString localizedText(const std::string &key);

} // namespace Tavrin
