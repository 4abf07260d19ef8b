#pragma once

#include <Qt>

class QKeyEvent;
class QPushButton;
class QWidget;

namespace Ombrisk {

// The kit's one rule for the keys that choose, shared by every control that chooses something (a
// row, a segment, a pop-up, a disclosure): Space chooses; Return (and Enter) chooses unless the
// window has an enabled default button, which keeps Return wherever the focus stands; the arrows of the
// control's direction step to the choice before or after. A key with a modifier (other than the
// keypad's) means none of these.
namespace ChoosingKeys {

enum class Meaning { none, choose, previous, next };

// What `event` asks of `control`; `arrows` are the directions whose arrows step (Up and Left go to
// the previous choice, Down and Right to the next).
Meaning meaning(const QKeyEvent &event, const QWidget &control, Qt::Orientations arrows);

// The arrows a button takes (`ButtonArrows` swallows the others): those of the directions it steps
// or opens with, set here, when no modifier is held; every key while `takesEveryKey` is set (a
// recorder while it records); any of a segment's, whose group steps with them. A control that is no
// button takes every arrow.
void setArrows(QWidget &control, Qt::Orientations arrows);
void setTakesEveryKey(QWidget &control, bool takes);
bool isArrow(const QKeyEvent &event);
bool takesArrow(const QKeyEvent &event, const QWidget &control);

// The window's default button, the one source of "this window has a default key": a visible,
// enabled button set as default (`QPushButton::setDefault`). Null when there is none: a disabled
// one takes no Return, so the key is the focused control's again.
QPushButton *defaultButton(const QWidget &window);

} // namespace ChoosingKeys

} // namespace Ombrisk
