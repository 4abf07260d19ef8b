#include "SimDesktop/Qt/Sheets.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace SimDesktopQt {

QWidget *attachedSheet(const QWidget *window) {
    if (!window)
        return nullptr;
    const QWidget *top = window->window();
    QWidget *found = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->windowType() != Qt::Sheet || !w->isVisible() || w == top)
            continue;
        const QWindow *handle = w->windowHandle();
        const bool attached =
            (w->parentWidget() && w->parentWidget()->window() == top) ||
            (handle && top->windowHandle() && handle->transientParent() == top->windowHandle());
        // Of two sheets on one window (one closing while the next opens) the active one counts.
        if (attached && (!found || w->isActiveWindow()))
            found = w;
    }
    return found;
}

} // namespace SimDesktopQt
