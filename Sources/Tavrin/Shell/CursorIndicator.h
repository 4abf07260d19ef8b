#pragma once

class QWindow;

namespace Platform {
class Displays;
class OwnWindows;
} // namespace Platform

namespace Tavrin {

// The short-lived ring flashed at the pointer after a trackpad mapping that asks for a cursor hint
// ran: a 44-point indigo ring centred on the pointer, above every window and on every Space (also
// beside a full-screen application), taking no click and no focus, gone after half a second. One
// ring at a time: a newer hint replaces the one showing, and the older ring's timer leaves the newer
// alone.
//
// The pointer is asked of the window server when the ring is made: the hint follows a gesture made
// while another application is in front, so the last position this program's own windows saw is
// stale. Without an answer no ring is drawn. `windows` sets the ring's level and Space behaviour;
// none leaves the toolkit's.
//
// Main thread only. A process without a GUI application (a headless test) shows nothing.
class CursorIndicator {
public:
    static constexpr int diameter = 44;
    static constexpr int borderWidth = 3;
    static constexpr int showMilliseconds = 500;

    static void show(Platform::Displays &displays, Platform::OwnWindows *windows);
    // The ring now showing; null when none is.
    static QWindow *ring();
};

} // namespace Tavrin
