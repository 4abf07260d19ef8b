#pragma once

#include "Ombrisk/Widgets/AppearanceModel.h"
#include "Platform/Desktop.h"

#include <QIcon>

namespace Tavrin {

// The application icon that the appearance model asks for through its icon builder. The brand does
// not change colour with the user's palette: every palette gets the same image, so the Dock tile,
// the window and the settings window's brand stay the one recognisable mark.
namespace TavrinIconRenderer {

// First found wins: the main bundle's "BrandIcon.png", the program's own artwork, the
// application's current icon.
QIcon image(Platform::Desktop &desktop);
Ombrisk::AppearanceModel::IconBuilder builder(Platform::Desktop &desktop);

} // namespace TavrinIconRenderer

} // namespace Tavrin
