#include "Tavrin/Shell/CursorIndicator.h"

#include "Tavrin/Pointer/OverlayWindow.h"

#include <QCursor>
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
        painter.drawEllipse(QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset));
    }
};

QPointer<RingWindow> showing;

} // namespace

void CursorIndicator::show() {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    if (showing)
        showing->hide();
    auto *ring = new RingWindow();
    // Qt's global coordinates are top-left like the pointer's, so the centre is the position.
    const QPoint pointer = QCursor::pos();
    ring->setGeometry(pointer.x() - diameter / 2, pointer.y() - diameter / 2, diameter, diameter);
    showing = ring;
    ring->show();
    QTimer::singleShot(showMilliseconds, ring, [ring] {
        ring->hide();
        if (showing == ring)
            showing = nullptr;
        ring->deleteLater();
    });
}

QWindow *CursorIndicator::ring() {
    return showing.data();
}

} // namespace Tavrin
