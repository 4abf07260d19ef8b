/*
 * Flashes a ring at the pointer in a window that paints itself and is deleted by its own timer. A
 * file-level guarded pointer tracks the newest ring, which lets a later call hide it and lets each
 * timer tell whether its ring is still current.
 */
#include "Tavrin/Shell/CursorIndicator.h"

#include "Platform/Displays.h"
#include "Platform/OwnWindows.h"
#include "SystemValues/WindowLevels.h"
#include "Tavrin/Pointer/OverlayWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace Tavrin {

namespace {

// The system's indigo.
const QColor ringColour(88, 86, 214);

class RingWindow : public OverlayWindow {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        clear(painter);
        // The border lies inside the 44-point circle, as a layer's border does.
        const double inset = CursorIndicator::borderWidth / 2.0;
        painter.setPen(QPen(ringColour, CursorIndicator::borderWidth));
        painter.setBrush(Qt::NoBrush);
        // The inset is 3 / 2 = 1.5, so the pen's centre line runs from 1.5 to 42.5 and the stroke
        // fills 0 to 3 and 41 to 44.
        painter.drawEllipse(QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset));
    }
};

QPointer<RingWindow> showing;

} // namespace

void CursorIndicator::show(Platform::Displays &displays, Platform::OwnWindows *windows) {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    if (showing)
        showing->hide();
    const auto pointer = displays.pointerLocation();
    if (!pointer)
        return;
    auto *ring = new RingWindow();
    // Qt's global coordinates are the pointer's CG form (top-left), so the centre is the position.
    const QPoint centre(qRound(pointer->x), qRound(pointer->y));
    // With the pointer at (100, 100) the window starts at (78, 78) and spans 44 points.
    ring->setGeometry(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    if (windows) {
        // The native window must exist before its level and Space behaviour can be set, and both
        // are set before it is shown.
        ring->create();
        const auto number = static_cast<std::uint32_t>(ring->winId());
        windows->setLevel(number, SystemValues::WindowLevel::ScreenSaver);
        windows->setCollectionBehavior(number, SystemValues::CollectionBehavior::CanJoinAllSpaces |
                                                   SystemValues::CollectionBehavior::FullScreenAuxiliary);
    }
    showing = ring;
    ring->show();
    QTimer::singleShot(showMilliseconds, ring, [ring] {
        ring->hide();
        // If a second ring appears at 300 ms, the first one's timer at 500 ms finds another ring
        // here and leaves the pointer alone.
        if (showing == ring)
            showing = nullptr;
        ring->deleteLater();
    });
}

QWindow *CursorIndicator::ring() {
    return showing.data();
}

} // namespace Tavrin
