#pragma once

#include "Platform/AXElement.h"
#include "Platform/OwnProcessAccessibility.h"

#include <cstdint>
#include <sys/types.h>
#include <vector>

class QAbstractItemView;
class QAction;
class QWidget;

namespace Platform::Simulated {

class AccessibilityElement;

// How one kind of element makes another without knowing its class: each is defined beside its
// kind, so a new kind is a new file and a line here. An element made `from` another belongs to the
// same process and desktop and keeps its messaging time-out.
namespace ElementKinds {

Platform::AXElementRef application(pid_t pid, Platform::OwnProcessAccessibility::DesktopElement desktop);
// A widget or a window (a menu inside an open menu's window is that window: `menuStandsFor`);
// `window` is the desktop's number of a window named before it is looked up
// among ours (0 once the widget is known).
Platform::AXElementRef widget(pid_t pid, Platform::OwnProcessAccessibility::DesktopElement desktop,
                              QWidget *widget, std::uint32_t window);
Platform::AXElementRef widget(const AccessibilityElement &from, QWidget *widget);
Platform::AXElementRef menuItem(const AccessibilityElement &from, QWidget *menu, QAction *action);
// The row shown at `row` in a list (whichever folder or root it shows then).
Platform::AXElementRef listRow(const AccessibilityElement &from, QAbstractItemView *view, int row);
// A list's children: the rows on screen and a few around them, however many the list holds.
std::vector<Platform::AXElementRef> listRows(const AccessibilityElement &from, QAbstractItemView *view);
// The row at `row` of a combo box's pop-up list.
Platform::AXElementRef popUpRow(const AccessibilityElement &from, QAbstractItemView *view, int row);

} // namespace ElementKinds

} // namespace Platform::Simulated
