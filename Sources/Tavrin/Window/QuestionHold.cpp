#include "Tavrin/Window/QuestionHold.h"

#include "Platform/ModalQuestion.h"

#include <QActionEvent>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>

#include <algorithm>

namespace Tavrin {

QuestionHold::QuestionHold(QObject *parent) : QObject(parent), held_(new QActionGroup(this)) {
    // The status menu's switches are checkable each on its own.
    held_->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    held_->setEnabled(Platform::ModalQuestion::asked() == nullptr);
    if (qApp)
        qApp->installEventFilter(this);
}

QuestionHold::~QuestionHold() {
    if (qApp)
        qApp->removeEventFilter(this);
}

void QuestionHold::hold(QMenu &menu) {
    for (QAction *item : menu.actions())
        held_->addAction(item);
    menus_.emplace_back(&menu);
}

// A question begins as its window shows and ends as it hides; the group follows before the event
// goes on, so no key or press in between finds an item that should be held.
bool QuestionHold::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
        if (const auto *window = qobject_cast<QWidget *>(watched);
            window && window->isWindow() && window->windowModality() == Qt::ApplicationModal)
            held_->setEnabled(Platform::ModalQuestion::asked() == nullptr);
        break;
    case QEvent::ActionAdded:
        if (std::any_of(menus_.begin(), menus_.end(),
                        [watched](const auto &menu) { return menu.data() == watched; }))
            held_->addAction(static_cast<QActionEvent *>(event)->action());
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Tavrin
