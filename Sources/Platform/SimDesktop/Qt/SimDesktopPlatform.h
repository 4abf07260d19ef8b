#pragma once

namespace Platform::Simulated {

class DesktopClient;

// Called by a program's entry point before its QApplication exists: joins the session named in
// the environment (or starts a private one), makes Qt use the `simdesktop` platform (linked into
// the program) over the same connection, and installs our own Accessibility tree and interactive
// panels. Returns the process's desktop, which the entry point passes on. Without a reachable
// desktop it prints one line on stderr and exits 1.
DesktopClient &usePlatform();

// The theme alone over another platform (`offscreen` in the fallback): keys, double-click
// interval, fonts and palettes of the session.
void useTheme();

} // namespace Platform::Simulated
