#include "Ombrisk/Widgets/NativeCircularProgress.h"

#include <QPainter>

namespace Ombrisk {

NativeCircularProgress::NativeCircularProgress(QWidget *parent) : QWidget(parent) {
    setFixedSize(side, side);
    rotation_.setStartValue(0.0);
    rotation_.setEndValue(360.0);
    rotation_.setDuration(int(turn.count()));
    rotation_.setLoopCount(-1);
    connect(&rotation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        angle_ = value.toDouble();
        update();
    });
}

void NativeCircularProgress::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Once started it turns for the life of the view; where nobody sees it, it waits where it is.
    if (rotation_.state() == QAbstractAnimation::Paused)
        rotation_.resume();
    else if (!isRotating())
        rotation_.start();
}

void NativeCircularProgress::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // A hidden ring would keep the animation clock waking the main thread 60 times a second.
    if (isRotating())
        rotation_.pause();
}

void NativeCircularProgress::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(side / 2.0, side / 2.0);
    painter.rotate(angle_);
    QColor color = palette().color(QPalette::WindowText);
    color.setAlphaF(float(opacity));
    QPen pen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    const double radius = (side - lineWidth) / 2;
    // Qt counts angles anticlockwise from three o'clock in sixteenths of a degree; the outline is
    // traced clockwise from there, as the trimmed circle is.
    painter.drawArc(QRectF(-radius, -radius, 2 * radius, 2 * radius), int(-arcStart * 360 * 16),
                    int(-(arcEnd - arcStart) * 360 * 16));
}

} // namespace Ombrisk
