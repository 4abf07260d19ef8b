#pragma once

#include <QRasterWindow>

class QPainter;

namespace Tavrin {

// A transparent window above every other that takes no click and no focus: the base of the
// short-lived drawings over the screen (the gesture trail, the cursor ring).
class OverlayWindow : public QRasterWindow {
public:
    OverlayWindow();

protected:
    // Clears the whole window to transparent and leaves `painter` drawing antialiased over it.
    void clear(QPainter &painter);
};

} // namespace Tavrin
