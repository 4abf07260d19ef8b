#pragma once

#include "Platform/ShownValueSlider.h"
#include "Tavrin/Settings/Kit/Binding.h"

#include <QSlider>

namespace Tavrin {

// A horizontal slider over [minimum, maximum] bound to a Double of a model. Every value it passes
// while dragged is written at once (no debouncing); a model change while the user drags moves the
// handle only when the model holds another value, so the drag goes on undisturbed. With a step its
// positions are the steps; without one it is continuous, and its keys step by a twentieth of its
// range unless given a step of their own (`setKeyStep`). The keys (and Accessibility's increment
// and decrement) land on the grid of that step from the minimum: an arrow moves one step, Page Up
// and Page Down a tenth of the range in whole steps, Home and End to the ends. Accessibility reads
// the value it shows (the model's, within the range), not its position; a value it writes within
// the range lands on the slider's step where it has one (the nearest), and is stored as given by a
// continuous one. Disabled, its track and knob are greyed.
class BoundSlider : public QSlider, public Platform::ShownValueSlider {
    Q_OBJECT

public:
    // Positions of a continuous slider: fine enough to read as continuous.
    static constexpr int resolution = 1000;

    BoundSlider(const QString &title, double minimum, double maximum, Binding<double> binding,
                QWidget *parent = nullptr);
    BoundSlider(const QString &title, double minimum, double maximum, double step, Binding<double> binding,
                QWidget *parent = nullptr);

    // The keys' step of a continuous slider. Its positions become a whole number for each step (at
    // least `resolution` in all), so the handle stands on the grid the keys land on.
    void setKeyStep(double step);
    void refresh();
    double valueAt(int position) const;
    int positionOf(double value) const;
    // How many key steps Page Up and Page Down move.
    int pageSteps() const;

    // The desktop's Accessibility bridge writes a value here: on the step of a stepped slider,
    // else as given rather than at the nearest position. One outside the range is refused.
    bool setShownValue(double value) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void stepByKeys(int action);
    double onGrid(double value, int steps) const;

    double minimum_;
    double maximum_;
    double keyStep_;
    // Made with a step of its own, whose values are the only ones it stores.
    bool stepped_ = true;
    int positions_;
    Binding<double> binding_;
};

} // namespace Tavrin
