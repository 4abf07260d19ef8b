#pragma once

#include "Platform/Desktop.h"

#include <QColor>
#include <QImage>

namespace Tavrin {

// The application icon for an accent colour: the bundle's "BrandIcon.png", else the application's
// current icon. Every palette gets the same artwork; the colour is accepted so the appearance
// model can ask per palette.
namespace TavrinIconRenderer {

QImage image(Platform::Desktop &desktop, const QColor &accent);

} // namespace TavrinIconRenderer

} // namespace Tavrin
