/*
 * Builds the application icon by passing the palette on to the kit's artwork.
 */
#include "Tavrin/Shell/UI/TavrinIconRenderer.h"

#include "Ombrisk/Widgets/NativeAppIconArtwork.h"

namespace Tavrin::TavrinIconRenderer {

QIcon icon(Ombrisk::NativeAccentPalette palette) {
    return Ombrisk::NativeAppIconArtwork::icon(palette);
}

} // namespace Tavrin::TavrinIconRenderer
