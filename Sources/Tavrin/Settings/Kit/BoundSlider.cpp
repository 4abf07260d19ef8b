#include "Tavrin/Settings/Kit/BoundSlider.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace Tavrin {

BoundSlider::BoundSlider(const QString &title, double minimum, double maximum, Binding<double> binding,
                         QWidget *parent)
    : QSlider(Qt::Horizontal, parent), minimum_(minimum), maximum_(maximum), binding_(std::move(binding)) {
    setAccessibleName(title);
    setRange(0, resolution);
    setTickPosition(QSlider::NoTicks);
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        binding_.write(valueAt(position));
        refresh();
    });
    refresh();
}

void BoundSlider::refresh() {
    const int position = positionOf(binding_.read());
    if (position == value())
        return;
    const QSignalBlocker quiet(this);
    setValue(position);
}

double BoundSlider::valueAt(int position) const {
    return minimum_ + (maximum_ - minimum_) * position / resolution;
}

int BoundSlider::positionOf(double value) const {
    const double clamped = std::clamp(value, minimum_, maximum_);
    return int(std::lround((clamped - minimum_) / (maximum_ - minimum_) * resolution));
}

} // namespace Tavrin
