#pragma once

#include <QString>

#include <string_view>

namespace SimDesktopQt {

// A text another process gave (UTF-8) as Qt holds it, every character kept: the toolkit's plain
// conversion takes a leading U+FEFF for a byte-order mark and drops it, though in a person's text
// it is a character like any other.
QString utf8Text(std::string_view utf8);

} // namespace SimDesktopQt
