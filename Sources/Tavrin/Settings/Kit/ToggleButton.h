#pragma once

#include <QPushButton>

namespace Tavrin {

// A push button that stays pressed while on, as the platform's toggle buttons: read by
// Accessibility as a check box of the toggle subrole whose value is its state (0/1), pressed as a
// click. On, it is filled with the accent and titled in the ink that reads best on it, so on and off
// differ at a glance in light and dark; off, it is the style's plain button.
class ToggleButton : public QPushButton {
public:
    explicit ToggleButton(const QString &title, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace Tavrin
