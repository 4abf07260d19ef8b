/*
 * Watches the application's events and stops arrow key presses that a button has no use for before
 * the button sees them.
 */
#include "Ombrisk/Widgets/ButtonArrows.h"

#include "Ombrisk/Widgets/ChoosingKeys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>

namespace Ombrisk {

ButtonArrows::ButtonArrows(QObject *parent) : QObject(parent) {
    // The filter is installed only if the application object already exists, so create this after
    // it.
    if (auto *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool ButtonArrows::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || !ChoosingKeys::isArrow(*key) || ChoosingKeys::takesArrow(*key, *button))
        return false;
    event->accept();
    return true;
}

} // namespace Ombrisk
