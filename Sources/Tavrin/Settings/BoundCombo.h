#pragma once

#include "Tavrin/Settings/Binding.h"

#include <QComboBox>

namespace Tavrin {

// A pop-up of choices bound to a String value of a model; the item of the held value is current.
// Pages use it wherever a value is picked from a list, so the look of the pop-up is decided here.
class BoundCombo : public QComboBox {
public:
    BoundCombo(const QString &title, Choices choices, Binding<std::string> binding, QWidget *parent = nullptr);

    void refresh();

private:
    Choices choices_;
    Binding<std::string> binding_;
};

} // namespace Tavrin
