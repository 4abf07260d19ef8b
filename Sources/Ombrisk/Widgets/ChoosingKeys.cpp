/*
 * Translates key presses into choosing actions and decides which arrows a button may keep.
 * Controls record their arrow directions and their wish for every key as dynamic properties, which
 * takesArrow() reads back and passes through meaning().
 */
#include "Ombrisk/Widgets/ChoosingKeys.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace Ombrisk::ChoosingKeys {

Meaning meaning(const QKeyEvent &event, const QWidget &control, Qt::Orientations arrows) {
    // The keypad flag is let through because Qt sets it on arrow keys on macOS; Shift+Space, by
    // contrast, means nothing.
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

namespace {

constexpr const char *arrowsProperty = "ombriskArrows";
constexpr const char *everyKeyProperty = "ombriskTakesEveryKey";

} // namespace

void setArrows(QWidget &control, Qt::Orientations arrows) {
    control.setProperty(arrowsProperty, int(arrows));
}

void setTakesEveryKey(QWidget &control, bool takes) {
    control.setProperty(everyKeyProperty, takes);
}

bool isArrow(const QKeyEvent &event) {
    const int key = event.key();
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

bool takesArrow(const QKeyEvent &event, const QWidget &control) {
    const auto *button = qobject_cast<const QAbstractButton *>(&control);
    if (!button || button->group() || control.property(everyKeyProperty).toBool())
        return true;
    // An unset property reads as 0, so a plain button takes no arrows. With Qt::Horizontal set,
    // Left means previous and is taken, while Up means none and is not.
    const auto arrows = Qt::Orientations::fromInt(control.property(arrowsProperty).toInt());
    const Meaning meant = meaning(event, control, arrows);
    return meant == Meaning::previous || meant == Meaning::next;
}

QPushButton *defaultButton(const QWidget &window) {
    // Searches nested children too and returns the first match; hidden or disabled default buttons
    // are passed over.
    for (auto *button : window.findChildren<QPushButton *>())
        if (button->isDefault() && button->isVisible() && button->isEnabled())
            return button;
    return nullptr;
}

} // namespace Ombrisk::ChoosingKeys
