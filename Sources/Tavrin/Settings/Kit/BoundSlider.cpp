#include "Tavrin/Settings/Kit/BoundSlider.h"

#include "Platform/AccessibilityProperties.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace Tavrin {

namespace {

// Grid values are sums of binary fractions (0.2 + 18 × 0.1 is 2.0000000000000004): kept to nine
// decimals, they are the decimal numbers a person reads and the document stores.
double decimal(double value) {
    return std::round(value * 1e9) / 1e9;
}

// Room for the rounding of a value that stands on the grid.
constexpr double onGridTolerance = 1e-6;

} // namespace

BoundSlider::BoundSlider(const QString &title, double minimum, double maximum, Binding<double> binding,
                         QWidget *parent)
    : BoundSlider(title, minimum, maximum, (maximum - minimum) / resolution, std::move(binding), parent) {
    stepped_ = false;
    setKeyStep((maximum - minimum) / 20);
}

BoundSlider::BoundSlider(const QString &title, double minimum, double maximum, double step,
                         Binding<double> binding, QWidget *parent)
    : QSlider(Qt::Horizontal, parent), minimum_(minimum), maximum_(maximum), keyStep_(step),
      positions_(std::max(1, int(std::lround((maximum - minimum) / step)))), binding_(std::move(binding)) {
    setAccessibleName(title);
    // Read by the desktop's Accessibility bridge: the ends of the value it shows and writes.
    setProperty(Platform::AccessibilityProperties::minValue, minimum);
    setProperty(Platform::AccessibilityProperties::maxValue, maximum);
    setRange(0, positions_);
    setPageStep(pageSteps());
    setTickPosition(QSlider::NoTicks);
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        binding_.write(valueAt(position));
        refresh();
    });
    connect(this, &QAbstractSlider::actionTriggered, this, &BoundSlider::stepByKeys);
    refresh();
}

void BoundSlider::setKeyStep(double step) {
    keyStep_ = step;
    const int steps = std::max(1, int(std::lround((maximum_ - minimum_) / step)));
    const int perStep = (resolution + steps - 1) / steps;
    positions_ = steps * perStep;
    const QSignalBlocker quiet(this);
    setRange(0, positions_);
    setSingleStep(perStep);
    setPageStep(perStep * pageSteps());
    setValue(positionOf(binding_.read()));
}

int BoundSlider::pageSteps() const {
    return std::max(1, int(std::lround((maximum_ - minimum_) / keyStep_ / 10)));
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

bool BoundSlider::setShownValue(double value) {
    if (!(value >= minimum_ && value <= maximum_))
        return false;
    // The nearest step, as a drag that ends there would leave it (a half step rounds up).
    const double placed =
        stepped_ ? std::clamp(decimal(minimum_ + std::round((value - minimum_) / keyStep_) * keyStep_),
                              minimum_, maximum_)
                 : value;
    binding_.write(placed);
    refresh();
    return true;
}

// The style draws a disabled slider as an enabled one, its filled part in the accent: the platform
// greys it. So the slider is drawn as an enabled one with its fill in a grey of the ink over the
// window, the whole at `disabledOpacity`. The grey is opaque: the style darkens and lightens the
// colours it is given, and the translucent grey of disabled text came out as a solid black groove
// and knob (white in dark), louder than the enabled slider.
void BoundSlider::paintEvent(QPaintEvent *event) {
    if (isEnabled())
        return QSlider::paintEvent(event);
    constexpr double disabledOpacity = 0.4, greyInk = 0.35;
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    option.state |= QStyle::State_Enabled;
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus | QStyle::State_Sunken);
    option.activeSubControls = QStyle::SC_None;
    const QColor ink = palette().color(QPalette::Active, QPalette::WindowText);
    const QColor ground = palette().color(QPalette::Active, QPalette::Window);
    const auto mix = [](float from, float to) { return from + (to - from) * float(greyInk); };
    const QColor grey = QColor::fromRgbF(mix(ground.redF(), ink.redF()), mix(ground.greenF(), ink.greenF()),
                                         mix(ground.blueF(), ink.blueF()));
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        option.palette.setColor(group, QPalette::Highlight, grey);
    option.palette.setCurrentColorGroup(QPalette::Active);
    QPainter painter(this);
    painter.setOpacity(disabledOpacity);
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

// Qt has moved the handle by positions when this runs; the value is written from the held one
// instead, and the handle put where that value stands, so the slider's own move writes nothing.
void BoundSlider::stepByKeys(int action) {
    const double held = std::clamp(binding_.read(), minimum_, maximum_);
    double wanted = held;
    switch (action) {
    case SliderSingleStepAdd:
        wanted = onGrid(held, 1);
        break;
    case SliderSingleStepSub:
        wanted = onGrid(held, -1);
        break;
    case SliderPageStepAdd:
        wanted = onGrid(held, pageSteps());
        break;
    case SliderPageStepSub:
        wanted = onGrid(held, -pageSteps());
        break;
    case SliderToMinimum:
        wanted = minimum_;
        break;
    case SliderToMaximum:
        wanted = maximum_;
        break;
    default:
        return;
    }
    if (wanted != held)
        binding_.write(wanted);
    refresh();
    setSliderPosition(positionOf(binding_.read()));
}

// The grid point `steps` key steps from `value`; a value between two points counts from the one
// it has passed in that direction.
double BoundSlider::onGrid(double value, int steps) const {
    const double place = (value - minimum_) / keyStep_;
    const double from = steps > 0 ? std::floor(place + onGridTolerance) : std::ceil(place - onGridTolerance);
    return std::clamp(decimal(minimum_ + (from + steps) * keyStep_), minimum_, maximum_);
}

} // namespace Tavrin
