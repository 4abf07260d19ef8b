#pragma once

#include <QColor>

#include <functional>

namespace Tavrin {

// The accent every view of the program draws with: the windows, their sheets and the switcher's
// panel. It is read afresh on every call, so a palette change shows at the next paint. Its one
// source is the appearance model the application's delegate holds: an isolated run keeps its
// choice in memory only, and the views must show that choice, not the palette stored for the user.
// Without a source (a page built on its own) it is the default palette, terracotta.
QColor accentColor();
// Makes `source` what `accentColor` answers from; an empty function takes it away again.
void setAccentSource(std::function<QColor()> source);

} // namespace Tavrin
