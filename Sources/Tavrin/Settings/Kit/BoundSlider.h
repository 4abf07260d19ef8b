#pragma once

#include "Tavrin/Settings/Kit/Binding.h"

#include <QSlider>

namespace Tavrin {

// A horizontal slider over [minimum, maximum] bound to a Double of a model. Every value it passes
// while dragged is written at once (no debouncing); a model change while the user drags moves the
// handle only when the model holds another value, so the drag goes on undisturbed. With a step its
// positions are the steps, so an arrow key moves it by one step; without one it is continuous, and
// an arrow key moves it by a twentieth of its range unless given a step of its own (`setKeyStep`).
// Accessibility reads the value it shows (the model's, within the range), not its position, and
// writes one within the range, which goes to the model as a drag does.
class BoundSlider : public QSlider {
public:
    // Positions of a continuous slider: fine enough to read as continuous.
    static constexpr int resolution = 1000;

    BoundSlider(const QString &title, double minimum, double maximum, Binding<double> binding,
                QWidget *parent = nullptr);
    BoundSlider(const QString &title, double minimum, double maximum, double step, Binding<double> binding,
                QWidget *parent = nullptr);

    // A continuous slider's arrow key moves it by `step`. Its positions become a whole number for
    // each step (at least `resolution` in all), so a press moves exactly one step from where it stands.
    void setKeyStep(double step);
    void refresh();
    double valueAt(int position) const;
    int positionOf(double value) const;

private:
    double minimum_;
    double maximum_;
    int positions_;
    Binding<double> binding_;
};

} // namespace Tavrin
