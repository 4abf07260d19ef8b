#pragma once

#include "Platform/UserDefaults.h"

#include <QColor>

namespace Tavrin {

// The settings window's colours: the system's semantic ones, which follow light and dark
// appearance by themselves, and the accent of the user's palette, read afresh on every call so a
// palette change shows at the next paint.
namespace Theme {

QColor ink();
QColor muted();
QColor canvas();
// The current palette's colour (terracotta when nothing usable is stored).
QColor accent(Platform::UserDefaults &defaults);
// `color` at `opacity`, as a style-sheet value.
QString css(QColor color, double opacity = 1.0);

} // namespace Theme

} // namespace Tavrin
