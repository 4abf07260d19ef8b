#pragma once

#include "Tavrin/Settings/Kit/Binding.h"

#include <QWidget>

class QButtonGroup;
class QPushButton;

namespace Tavrin {

// A row of segments, one per choice, bound to a String value of a model; the segment of the held
// value is checked. A held value that is none of the choices checks no segment. By the keyboard it
// is a radio group: one Tab stop (the held segment, else the first), the arrow keys choose the
// segment before or after the focused one, Space chooses the focused one, and so does Return unless
// the window has a default button, which keeps it.
class BoundSegmentedControl : public QWidget {
public:
    BoundSegmentedControl(const QString &title, Choices choices, Binding<std::string> binding,
                          QWidget *parent = nullptr);

    void refresh();
    QPushButton *segment(const std::string &value) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(int index);

    Choices choices_;
    Binding<std::string> binding_;
    QButtonGroup *group_;
};

} // namespace Tavrin
