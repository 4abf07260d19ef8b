#pragma once

#include <QString>

#include <string_view>

namespace Tavrin {

// The system symbols the settings pages name, drawn by us as the nearest text glyph (the shell draws
// its module symbols the same way); an unknown name draws as a middle dot.
QString symbol(std::string_view name);

} // namespace Tavrin
