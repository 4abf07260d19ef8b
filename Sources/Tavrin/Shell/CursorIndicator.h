#pragma once

class QWindow;

namespace Tavrin {

// The short-lived ring flashed at the pointer after a trackpad mapping that asks for a cursor hint
// ran: a 44-point indigo ring centred on the pointer, above every window, taking no click and no
// focus, gone after half a second. One ring at a time: a newer hint replaces the one showing, and
// the older ring's timer leaves the newer alone.
//
// Main thread only. A process without a GUI application (a headless test) shows nothing.
class CursorIndicator {
public:
    static constexpr int diameter = 44;
    static constexpr int borderWidth = 3;
    static constexpr int showMilliseconds = 500;

    static void show();
    // The ring now showing; null when none is.
    static QWindow *ring();
};

} // namespace Tavrin
