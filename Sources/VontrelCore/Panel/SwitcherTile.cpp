/*
 * Builds a tile that takes no focus and leaves mouse presses to its parent.
 */
#include "VontrelCore/Panel/SwitcherTile.h"

namespace VontrelCore {

SwitcherTile::SwitcherTile(QWidget *parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

} // namespace VontrelCore
