/*
 * Looks up a symbol name in a fixed table and returns its glyph, or "·" when it has none.
 */
#include "Tavrin/Settings/Symbols.h"

#include <map>
#include <string>

namespace Tavrin {

QString symbol(const char *name) {
    static const std::map<std::string, const char *> glyphs{
        {"arrow.up.arrow.down", "↕"},
    };
    const auto found = glyphs.find(name);
    return QString::fromUtf8(found == glyphs.end() ? "·" : found->second);
}

} // namespace Tavrin
