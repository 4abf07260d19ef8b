#pragma once

class QWidget;

// Sheets are window-modal dialogs (`Qt::Sheet`, shown with `open()`, never `exec()`), attached to
// the window they belong to: the desktop keeps them at the top centre of that window, moving with
// it, and makes them key when they appear while the application is active.
namespace SimDesktopQt {

// The visible sheet attached to `window` (the top-level widget of the window, or any widget in
// it), or null when it has none. A sheet of a sheet belongs to the sheet, not to the window below.
QWidget *attachedSheet(const QWidget *window);

} // namespace SimDesktopQt
