#pragma once

#include "Ombrisk/Widgets/NativeEditingMenu.h"

class QMenu;

namespace Ombrisk {

// The standard Window menu: "close window" with Command-W, for the active window, then the
// application's open windows, listed afresh at every opening (the active one checked).
class NativeWindowMenu {
public:
    // Appends the menu to `mainMenu` and answers it; the caller adds its actions to a window for
    // the shortcut to work there.
    static QMenu *install(QMenu &mainMenu, const MenuTranslation &translate);
};

} // namespace Ombrisk
