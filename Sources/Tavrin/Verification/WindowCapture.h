#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <string>

namespace Tavrin {

// The pictures of the settings-window check and of the rows and editor checks it runs: a window's
// own widgets rendered (no screen grab), written atomically into the output folder. A window that
// is not shown at its size fails in the capture's own domain, whichever check asked for the picture.
//
// Main thread only.
class WindowCapture {
public:
    static constexpr const char *errorDomain = "Tavrin.WindowCapture";
    static constexpr const char *screenshotPrefix = "SCREENSHOT: ";

    // Writes a PNG of the window's content (no title bar, nothing around it) after pending layout,
    // atomically, replacing a link at the path rather than writing through it; then prints
    // "SCREENSHOT: " and the path. Throws, printing nothing, when there is no window or no image.
    // A picture whose size is not one the window's layout allows (a blank strip of a sheet that has
    // not taken its size yet) is refused the same way.
    static void capture(QWidget *window, const std::string &path);
    // For a window that was just shown (a sheet, an editor window): waits, suspending the task,
    // until it is laid out at its size and the window system shows it at that size, then captures.
    // A window that does not get there within a few seconds fails the check.
    static QCoro::Task<> captureShown(QWidget *window, const std::string &path);

    // Scrolls the tallest visible scroll area of the window to its far end; the first one met in
    // a depth-first walk wins a tie. Without one nothing moves.
    static void scrollToBottom(QWidget &window);

    // The editor sheet open on the window, if any.
    static QWidget *attachedSheet(QWidget &window);
};

} // namespace Tavrin
