#include "Tavrin/Settings/Kit/BoundSlider.h"

#include "Platform/AccessibilityProperties.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace Tavrin {

BoundSlider::BoundSlider(const QString &title, double minimum, double maximum, Binding<double> binding,
                         QWidget *parent)
    : BoundSlider(title, minimum, maximum, (maximum - minimum) / resolution, std::move(binding), parent) {
    setKeyStep((maximum - minimum) / 20);
}

BoundSlider::BoundSlider(const QString &title, double minimum, double maximum, double step,
                         Binding<double> binding, QWidget *parent)
    : QSlider(Qt::Horizontal, parent), minimum_(minimum), maximum_(maximum),
      positions_(std::max(1, int(std::lround((maximum - minimum) / step)))), binding_(std::move(binding)) {
    setAccessibleName(title);
    // Read by the desktop's Accessibility bridge: the ends of the value it shows and writes.
    setProperty(Platform::AccessibilityProperties::minValue, minimum);
    setProperty(Platform::AccessibilityProperties::maxValue, maximum);
    setRange(0, positions_);
    setTickPosition(QSlider::NoTicks);
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        binding_.write(valueAt(position));
        refresh();
    });
    refresh();
}

void BoundSlider::setKeyStep(double step) {
    const int steps = std::max(1, int(std::lround((maximum_ - minimum_) / step)));
    const int perStep = (resolution + steps - 1) / steps;
    positions_ = steps * perStep;
    const QSignalBlocker quiet(this);
    setRange(0, positions_);
    setSingleStep(perStep);
    setValue(positionOf(binding_.read()));
}

void BoundSlider::refresh() {
    const double shown = std::clamp(binding_.read(), minimum_, maximum_);
    // Read by the desktop's Accessibility bridge as the slider's value.
    setProperty(Platform::AccessibilityProperties::value, shown);
    const int position = positionOf(shown);
    if (position == value())
        return;
    const QSignalBlocker quiet(this);
    setValue(position);
}

double BoundSlider::valueAt(int position) const {
    return minimum_ + (maximum_ - minimum_) * position / positions_;
}

int BoundSlider::positionOf(double value) const {
    const double clamped = std::clamp(value, minimum_, maximum_);
    return int(std::lround((clamped - minimum_) / (maximum_ - minimum_) * positions_));
}

} // namespace Tavrin
