#include "Ombrisk/Widgets/ChoosingKeys.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace Ombrisk::ChoosingKeys {

Meaning meaning(const QKeyEvent &event, const QWidget &control, Qt::Orientations arrows) {
    if (event.modifiers() & ~Qt::KeypadModifier)
        return Meaning::none;
    switch (event.key()) {
    case Qt::Key_Space:
        return Meaning::choose;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return defaultButton(*control.window()) ? Meaning::none : Meaning::choose;
    case Qt::Key_Up:
        return arrows & Qt::Vertical ? Meaning::previous : Meaning::none;
    case Qt::Key_Down:
        return arrows & Qt::Vertical ? Meaning::next : Meaning::none;
    case Qt::Key_Left:
        return arrows & Qt::Horizontal ? Meaning::previous : Meaning::none;
    case Qt::Key_Right:
        return arrows & Qt::Horizontal ? Meaning::next : Meaning::none;
    default:
        return Meaning::none;
    }
}

QPushButton *defaultButton(const QWidget &window) {
    for (auto *button : window.findChildren<QPushButton *>())
        if (button->isDefault() && button->isVisible() && button->isEnabled())
            return button;
    return nullptr;
}

} // namespace Ombrisk::ChoosingKeys
