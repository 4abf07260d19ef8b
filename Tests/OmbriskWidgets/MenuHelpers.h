#pragma once

#include "Ombrisk/Widgets/MenuContentView.h"
#include "Ombrisk/Widgets/NativeMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

#include <string>
#include <vector>

namespace OmbriskTests {

inline void press(QWidget *widget, Qt::Key key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &down);
}

// A key pressed in the open popover menu.
inline void pressInMenu(Qt::Key key) {
    press(Ombrisk::NativeMenu::shared().contentView(), key);
}

// What the open popover shows: its rows' titles, the focused one in brackets.
inline std::string shownRows() {
    const auto *view = Ombrisk::NativeMenu::shared().contentView();
    if (!view)
        return "closed";
    std::string shown;
    for (std::size_t index = 0; index < view->rows().size(); ++index) {
        const auto title = view->rows()[index]->text().toStdString();
        shown += (shown.empty() ? "" : " ") + (int(index) == view->focused() ? "[" + title + "]" : title);
    }
    return shown;
}

} // namespace OmbriskTests
