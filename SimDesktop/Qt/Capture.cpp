/*
 * Renders a widget into a fresh image at a chosen scale, finds a window's widget by its number,
 * and saves the result as PNG. Failures come back as an error text or false, never as an exception
 * of its own.
 */
#include "SimDesktop/Qt/Capture.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdio>

namespace SimDesktopQt {

CaptureResult Capture::widget(QWidget *widget, double scale) {
    if (!widget)
        return {QImage(), "no window to capture"};
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Rounds down: 101 points at scale 1.5 make 151 pixels. A size that ends at zero is reported
    // as an error below.
    const QSize size(int(std::floor(widget->width() * scale)), int(std::floor(widget->height() * scale)));
    if (size.isEmpty())
        return {QImage(), "the window has no content to capture"};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, rendering works in points and fills the scaled image.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return {image, {}};
}

CaptureResult Capture::windowNumber(std::uint32_t number, double scale) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowHandle() && std::uint32_t(w->windowHandle()->winId()) == number)
            return widget(w, scale);
    return {QImage(), MissingWindow};
}

bool Capture::writePng(const QImage &image, const QString &path) {
    if (image.isNull() || !image.save(path, "PNG"))
        return false;
    std::printf("SCREENSHOT: %s\n", path.toLocal8Bit().constData());
    // Flushed at once, so a reader on a pipe need not wait for the buffer to fill.
    std::fflush(stdout);
    return true;
}

} // namespace SimDesktopQt
