/*
 * Maps a key press to a file panel command by exact comparison of its modifiers.
 */
#include "Platform/SimDesktop/Qt/PanelKeys.h"

#include <QKeyEvent>

namespace Platform::Simulated::PanelKeys {

Command of(const QKeyEvent &key) {
    // The arrows come with the keypad flag, as the platform sends them.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    // Qt::ControlModifier is the Command key on macOS. Equality, not a bit test, is what keeps an
    // added Option or Shift from matching: with Shift held, Down reaches the second group and
    // gives none.
    if (modifiers == Qt::ControlModifier)
        return key.key() == Qt::Key_Down ? Command::enterSelected
               : key.key() == Qt::Key_Up ? Command::goUp
                                         : Command::none;
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return key.key() == Qt::Key_G   ? Command::goTo
               : key.key() == Qt::Key_N ? Command::newFolder
                                        : Command::none;
    return Command::none;
}

} // namespace Platform::Simulated::PanelKeys
