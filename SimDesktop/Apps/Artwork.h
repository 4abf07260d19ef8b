#pragma once

#include "FolderItems.h"

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <vector>

// What the Finder stand-in's windows show, painted as the frames the desktop composites. Sizes are
// in points; images have `scale` pixels per point.
namespace SimDesktopApps::Artwork {

// The stand-ins' system font at a size in points.
QFont uiFont(int pixels, bool bold = false);

// The desktop-icon window: transparent, so the desktop's wallpaper shows through, with the items
// in columns from the top right of `free` (the part of the window no menu bar or Dock covers).
QImage desktop(QSizeF size, double scale, QRectF free, const std::vector<FolderItem> &items);

// A browser window's content (the desktop draws its title bar): a sidebar of places and the
// folder's items in a grid under the folder's name.
QImage browser(QSizeF size, double scale, const QString &folderName, const std::vector<FolderItem> &items,
               bool dark);

} // namespace SimDesktopApps::Artwork
