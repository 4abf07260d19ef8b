#pragma once

#include "Ombrisk/NativeAccentPalette.h"

#include <QIcon>

namespace Ombrisk {

// The program's own application icon: a key and a pointer on a tile of the accent colour, drawn
// once in terracotta and recoloured for the other palettes.
class NativeAppIconArtwork {
public:
    // The icon of `palette` as a 1024-pixel bitmap; the model's icon builder.
    static QIcon icon(NativeAccentPalette palette);
    // The artwork in terracotta, drawn at any size.
    static QIcon baseIcon();
};

} // namespace Ombrisk
