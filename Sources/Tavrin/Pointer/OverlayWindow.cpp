#include "Tavrin/Pointer/OverlayWindow.h"

#include <QPainter>

namespace Tavrin {

OverlayWindow::OverlayWindow() {
    // A tool tip is the window type that stays above every other without being a popup (no grab);
    // with no input and no focus it never takes a click or the key window.
    setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
             Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    QSurfaceFormat format;
    format.setAlphaBufferSize(8);
    setFormat(format);
}

void OverlayWindow::clear(QPainter &painter) {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
}

} // namespace Tavrin
