#pragma once

#include <QPushButton>

namespace Tavrin {

// The filled button of the rule editor: 13-point medium text in the primary colour on the accent
// colour at 0.1 opacity (0.16 while pressed) in a rounded rectangle. Pressing changes only the fill.
class SolidButton : public QPushButton {
    Q_OBJECT

public:
    static constexpr double restingOpacity = 0.1;
    static constexpr double pressedOpacity = 0.16;

    explicit SolidButton(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The fill's opacity for the current state.
    double fillOpacity() const { return isDown() ? pressedOpacity : restingOpacity; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace Tavrin
