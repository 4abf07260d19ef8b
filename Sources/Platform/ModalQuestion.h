#pragma once

#include <QApplication>
#include <QWidget>

// While the program asks a question (an alert, a file panel), nothing else of it acts, as under the
// platform's modal panels: the question is modal to the keys and the pointer (the toolkit's
// application modality), to Accessibility (the desktop's bridge asks `holds` before a press or a
// write) and to the menus (their items that would act behind it read disabled). One rule for every
// way of asking, spelled here for the bridge and the menus alike; needs Qt Widgets.
namespace Platform::ModalQuestion {

// Shows `question` modal to the whole program.
inline void ask(QWidget &question) {
    question.setWindowModality(Qt::ApplicationModal);
    question.show();
}

// The question the program asks now, none while it asks nothing. A window that is being hidden is
// asked no more, so a question that closes frees what it held as it goes.
inline const QWidget *asked() {
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    for (const QWidget *window : QApplication::topLevelWidgets())
        if (window->windowModality() == Qt::ApplicationModal && window->isVisible() && !window->isHidden())
            return window;
    return nullptr;
}

// Whether the question holds `widget` back: it stands outside the question and what the question
// opened (its sheet, its context menus). A menu of the whole program (a pop-up without a parent:
// the menu bar's menus, the status menu) is not held as a window, since it takes the keys over any
// window as the platform's menus do: its items say themselves whether they act.
inline bool holds(const QWidget *widget) {
    const QWidget *question = asked();
    if (!question || !widget)
        return false;
    for (const QWidget *at = widget; at; at = at->parentWidget()) {
        if (at == question)
            return false;
        if (at->isWindow() && at->windowType() == Qt::Popup && !at->parentWidget())
            return false;
    }
    return true;
}

} // namespace Platform::ModalQuestion
