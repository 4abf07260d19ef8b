#pragma once

#include "SystemValues/AppEvent.h"

#include <QPointF>

#include <cstdint>

class QWindow;

namespace SimDesktopQt {

// Turns one raw event into Qt's events for `window`, on the GUI thread and synchronously: local
// monitors first (they may consume or replace it), then keys (shortcut override first), modifier
// keys, mouse buttons and moves with the held buttons, and wheel steps. The raw event stays
// readable through currentAppEvent() while Qt delivers it. The one path for the server's
// deliveries and for direct hand-offs.
void dispatchAppEvent(QWindow *window, const SystemValues::AppEvent &event, const SystemValues::Event &raw);

// In-process injection for widget tests: as if the server had delivered `event` to the window
// with that number (characters as given in the event).
void injectAppEvent(const SystemValues::AppEvent &event, std::uint32_t windowNumber);

} // namespace SimDesktopQt
