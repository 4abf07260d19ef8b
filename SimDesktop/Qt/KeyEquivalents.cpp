#include "SimDesktop/Qt/KeyEquivalents.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>

namespace SimDesktopQt::KeyEquivalents {

namespace {

// Qt keeps a window's application shortcuts for while one of its windows is active; an action
// that only a menu carries (a status menu's row) is no key equivalent of the application.
bool carriedByAWindow(const QAction &action) {
    for (const QObject *owner : action.associatedObjects())
        if (const auto *widget = qobject_cast<const QWidget *>(owner);
            widget && !qobject_cast<const QMenu *>(widget))
            return true;
    return false;
}

bool isKeyEquivalentFor(const QAction &action, const QKeySequence &pressed) {
    if (!action.isEnabled() || action.shortcutContext() != Qt::ApplicationShortcut ||
        !carriedByAWindow(action))
        return false;
    for (const QKeySequence &shortcut : action.shortcuts())
        if (shortcut.matches(pressed) == QKeySequence::ExactMatch)
            return true;
    return false;
}

} // namespace

bool perform(int key, Qt::KeyboardModifiers modifiers) {
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || key == Qt::Key_unknown)
        return false;
    const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(key)));
    for (QWidget *widget : QApplication::allWidgets())
        for (QAction *action : widget->actions())
            if (isKeyEquivalentFor(*action, pressed)) {
                action->activate(QAction::Trigger);
                return true;
            }
    return false;
}

} // namespace SimDesktopQt::KeyEquivalents
