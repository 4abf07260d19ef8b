#pragma once

#include "Platform/AXElement.h"

namespace Platform::Simulated {

class AccessibilityElement;

// While a menu is open it has the keys, so it has the focus a screen reader follows: the row the
// keyboard or the pointer highlights, else the menu itself. Null while no menu is open. A menu is
// the toolkit's (`QMenu`, the innermost open one) or a drawn one (a widget of the menu role in the
// open pop-up window, whose rows tell their highlight as selected). GUI thread only.
Platform::AXElementRef focusInOpenMenu(const AccessibilityElement &from);

} // namespace Platform::Simulated
