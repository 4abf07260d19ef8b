#pragma once

namespace SimDesktopQt {

// Called by a program's entry point before its QApplication exists: joins the session named in
// the environment (or starts a private one) and makes Qt use the `simdesktop` platform, linked
// into the program. Without a reachable desktop it prints one line on stderr and exits 1.
void usePlatform();

// The theme alone over another platform (`offscreen` in the fallback): keys, double-click
// interval, fonts and palettes of the session.
void useTheme();

} // namespace SimDesktopQt
