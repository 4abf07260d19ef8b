#pragma once

#include <QString>

#include <string_view>

namespace Tavrin {

// A model's text (UTF-8) as a field holds it, every character kept: the toolkit's own conversion
// takes a leading U+FEFF for a byte-order mark and drops it, though in a user's text it is a
// character like any other, and a field that dropped it would write the text back without it.
QString keptText(std::string_view utf8);

} // namespace Tavrin
