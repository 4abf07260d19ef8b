#pragma once

#include "Ombrisk/NativeAccentPalette.h"

#include <QIcon>

namespace Tavrin {

// The application icon for a palette, which the appearance model asks for through its icon
// builder: the kit's artwork recoloured to the palette, so the Dock tile, the window and the
// settings window's brand follow the user's choice.
namespace TavrinIconRenderer {

QIcon icon(Ombrisk::NativeAccentPalette palette);

} // namespace TavrinIconRenderer

} // namespace Tavrin
