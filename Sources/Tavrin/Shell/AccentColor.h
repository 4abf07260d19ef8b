#pragma once

#include "Platform/UserDefaults.h"

#include <QColor>

namespace Tavrin {

// The colour of the user's accent palette (terracotta when nothing usable is stored), read afresh
// on every call so a palette change shows at the next paint, in the window as in the switcher.
QColor accentColor(Platform::UserDefaults &defaults);

} // namespace Tavrin
