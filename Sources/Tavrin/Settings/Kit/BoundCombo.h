#pragma once

#include "Ombrisk/Widgets/NativePopupButton.h"
#include "Tavrin/Settings/Kit/Binding.h"

namespace Tavrin {

// A pop-up of choices bound to a String value of a model; the item of the held value is current.
// Pages use it wherever a value is picked from a list: it is the kit's pop-up button, so the look
// of every page's pop-ups is decided here.
class BoundCombo : public Ombrisk::NativePopupButton {
public:
    BoundCombo(const QString &title, Choices choices, Binding<std::string> binding,
               QWidget *parent = nullptr);

    void refresh();

private:
    int indexOf(const std::string &value) const;

    Choices choices_;
    Binding<std::string> binding_;
};

} // namespace Tavrin
